// Writes, under the folder named, the sample class (see ClassSample.h) with a pair of students
// who give the same wrong answers, and what the teacher's window prints of it, on the
// offscreen platform: sheet.pdf (every group), attempt-NN.pdf for each row of the sheet that
// opens an attempt (NN counting from 01, its student named on line NN of names.txt),
// and results.xlsx where the build writes workbooks; for the printouts' checks to
// read and for pictures.
#include <QApplication>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ClassSample.h"
#include "WindowLoading.h"
#include "results/window/AttemptView.h"
#include "results/window/ResultsWindow.h"

namespace fs = std::filesystem;
using namespace studtest::results::window;

namespace {

bool failed(const QString& what)
{
    std::fprintf(stderr, "make_printouts: %s\n", what.toUtf8().constData());
    return false;
}

bool write(const fs::path& folder)
{
    const fs::path root = folder / "class";
    fs::remove_all(root);
    studtest::testing::writeClassSample(root);
    for (const auto& [pc, student] :
         {std::pair{"PC09", studtest::testing::SampleStudent{"Первый", "Пётр", "Ильич", "ИС-21", 0.15}},
          std::pair{"PC10", studtest::testing::SampleStudent{"Второй", "Иван", "Ильич", "ИС-21", 0.15}}})
        std::ofstream(root / pc / "Reports" / "Report.rtf", std::ios::binary | std::ios::app)
            << studtest::testing::recordOf(student, 5);

    ResultsWindow window;
    window.show();
    if (!studtest::testing::openAndWait(window, root, 60000))
        return failed("the class is not read");
    const auto in = [&](const char* name) { return QString::fromStdString((folder / name).string()); };
    if (const auto failure = window.saveGradeSheetPdf(in("sheet.pdf")))
        return failed(*failure);
#ifdef STUDTEST_WORKBOOK
    if (const auto failure = window.saveWorkbook(in("results.xlsx")))
        return failed(*failure);
#endif

    // Each attempt as the teacher opens it: Enter on its row of the sheet.
    auto* sheet = window.findChild<QTableView*>("Ведомость");
    if (!sheet)
        return failed("no sheet");
    std::ofstream names(folder / "names.txt", std::ios::binary);
    int written = 0;
    for (int row = 0; row < sheet->model()->rowCount(); ++row) {
        // A record that breaks off opens its lines instead, in a dialog that waits.
        if (!sheet->model()->index(row, GradeSheetModel::Correct).data().toString().contains(" из "))
            continue;
        sheet->setFocus();
        sheet->setCurrentIndex(sheet->model()->index(row, GradeSheetModel::Name));
        QTest::keyClick(sheet, Qt::Key_Return);
        QApplication::processEvents();
        const QList<AttemptView*> views = window.findChildren<AttemptView*>();
        for (AttemptView* view : views) {
            char file[32];
            std::snprintf(file, sizeof file, "attempt-%02d.pdf", ++written);
            if (const auto failure = view->savePdf(in(file)))
                return failed(*failure);
            names << sheet->model()->index(row, GradeSheetModel::Name).data().toString().toStdString() << '\n'
                  << std::flush;
            delete view;
        }
    }
    if (written == 0)
        return failed("no row opens an attempt");
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_printouts FOLDER\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path folder = fs::absolute(argv[1]);
    // The window's settings in a folder of the run's own.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((folder / "settings").string()));
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("studtest");
    QCoreApplication::setApplicationName("studtest-results");
    try {
        fs::create_directories(folder);
        return write(folder) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_printouts: %s\n", e.what());
        return 1;
    }
}
