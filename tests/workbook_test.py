#!/usr/bin/python3
"""The teacher's workbook read back as a spreadsheet reads it.

Runs make_workbook (its path the first argument) in a folder of its own, then reads the
workbook with openpyxl: each sheet cell for cell against its CSV file (numbers as numbers,
texts as text cells, a name beginning with "=" a text and not a formula), the header frozen
with the name column, the filter over the table, widths that fit, and the rule that makes a
row with notes stand out. With --libreoffice, converts the workbook with LibreOffice instead
and checks what LibreOffice shows; it skips (status 77) where LibreOffice is missing.
"""
import csv
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77
SHEETS = [("Ведомость", "grades"), ("Ответы", "matrix"), ("Задания", "questions"),
          ("Тест", "test"), ("Замечания", "problems")]
FORMULA_NAME = "=1+1 Формулов Фёдор"
LONG_NAME = "Я" * 40000
CELL_LIMIT = 32767
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def csv_rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f, delimiter=";"))


def csv_number(text):
    """The CSV's number, or None for a text."""
    try:
        return float(text.replace(",", "."))
    except ValueError:
        return None


def unguarded(text):
    """The CSV's text without the apostrophe that keeps a spreadsheet from running it."""
    return text[1:] if text[:1] == "'" and text[1:2] in "=+-@\t\r" else text


def in_cell(text):
    """The CSV's text as a cell holds it: cut, with a mark, to the most a cell takes."""
    if len(text) <= CELL_LIMIT:
        return text
    mark = f" … [обрезано: всего {len(text)} знаков]"
    return text[:CELL_LIMIT - len(mark)] + mark


def check_cells(sheet, rows, name):
    from openpyxl.cell.cell import TYPE_FORMULA, TYPE_NUMERIC, TYPE_STRING
    check(sheet.max_row == len(rows), f"{name}: {sheet.max_row} rows, the CSV has {len(rows)}")
    for r, row in enumerate(rows, start=1):
        header = r == 1 or (r > 1 and not rows[r - 2])  # a header begins each table
        for c, text in enumerate(row, start=1):
            cell = sheet.cell(row=r, column=c)
            where = f"{name}!{cell.coordinate}"
            check(cell.data_type != TYPE_FORMULA, f"{where}: a formula {cell.value!r}")
            # Answers and keys ("4" is statement 4) are texts however they look.
            title = rows[0][c - 1] if c <= len(rows[0]) else ""
            entry = title == "Ключ" or title.startswith("Ответ ")
            number = None if header or entry else csv_number(text)
            if text == "":
                check(cell.value is None, f"{where}: {cell.value!r} where the CSV has nothing")
            elif number is not None:
                decimals = len(text.split(",")[1]) if "," in text else 0
                check(cell.data_type == TYPE_NUMERIC and isinstance(cell.value, (int, float)),
                      f"{where}: {cell.value!r} is no number (CSV {text!r})")
                if isinstance(cell.value, (int, float)):
                    check(round(cell.value, decimals) == round(number, decimals),
                          f"{where}: {cell.value!r}, the CSV {text!r}")
                    want = ["0." + "0" * decimals] if decimals else ["General", "0"]
                    check(cell.number_format in want, f"{where}: format {cell.number_format!r}, not {want}")
            else:
                check(cell.data_type == TYPE_STRING and cell.value == in_cell(unguarded(text)),
                      f"{where}: {cell.value!r} ({cell.data_type}), the CSV {text!r}")


def check_layout(sheet, rows, name, frozen, notes):
    from openpyxl.utils import get_column_letter
    table_end = next((i for i, row in enumerate(rows) if not row), len(rows))
    last = get_column_letter(len(rows[0]))
    check(sheet.freeze_panes == frozen, f"{name}: frozen at {sheet.freeze_panes}, not {frozen}")
    check(sheet.auto_filter.ref == f"A1:{last}{table_end}",
          f"{name}: filter {sheet.auto_filter.ref}, not A1:{last}{table_end}")
    check(sheet.cell(row=1, column=1).font.b, f"{name}: the header is not bold")
    for c in range(1, len(rows[0]) + 1):
        letter = get_column_letter(c)
        longest = max(len(unguarded(row[c - 1])) for row in rows if len(row) >= c)
        width = sheet.column_dimensions[letter].width
        check(min(longest, 55) <= width <= max(longest + 6, 12),
              f"{name}: column {letter} {width} wide for {longest} characters")
    # On paper: every column on one page's width, across the page where the sheet is wide, the
    # header on each page; the notes wrap in their cells, and a whole number stands clear of
    # the text beside it.
    setup = sheet.page_setup
    check(sheet.sheet_properties.pageSetUpPr is not None and sheet.sheet_properties.pageSetUpPr.fitToPage
          and setup.fitToWidth in (1, None) and setup.fitToHeight == 0,
          f"{name}: not fitted to the page's width ({setup.fitToWidth} by {setup.fitToHeight})")
    width = sum(sheet.column_dimensions[get_column_letter(c)].width for c in range(1, sheet.max_column + 1))
    want = "landscape" if width > 95 else "portrait"
    check((setup.orientation or "portrait") == want, f"{name}: {setup.orientation} for {width:.0f} characters")
    check(sheet.print_title_rows == "$1:$1", f"{name}: header rows {sheet.print_title_rows} on each page")
    if notes is not None:
        column = rows[0].index(notes) + 1
        noted = [sheet.cell(row=r, column=column) for r in range(2, table_end + 1)
                 if sheet.cell(row=r, column=column).value]
        check(noted and all(cell.alignment.wrap_text for cell in noted), f"{name}: notes that do not wrap")
    whole = [cell for row in sheet.iter_rows(min_row=2, max_row=table_end) for cell in row
             if isinstance(cell.value, int) and cell.number_format == "General"]
    check(all(cell.alignment.horizontal == "center" for cell in whole),
          f"{name}: whole numbers not in the middle of their cells")
    rules = [(str(cf.sqref), rule.formula) for cf in sheet.conditional_formatting for rule in cf.rules]
    if notes is None:
        check(not rules, f"{name}: rules {rules}")
    else:
        column = get_column_letter(rows[0].index(notes) + 1)
        want = [(f"A2:{last}{table_end}", [f"LEN(${column}2)>0"])]
        check(rules == want, f"{name}: rules {rules}, not {want}")
        fills = [rule.dxf.fill for cf in sheet.conditional_formatting for rule in cf.rules if rule.dxf]
        check(len(fills) == 1 and fills[0] is not None and str(fills[0].bgColor.rgb).endswith("FFC7CE"),
              f"{name}: no fill for a noted row: {fills}")


def read_back(folder):
    try:
        import openpyxl
    except ImportError:
        print("python3-openpyxl is missing: tools/setup.sh installs it")
        return 1
    book = openpyxl.load_workbook(folder / "results.xlsx")
    check(book.sheetnames == [s for s, _ in SHEETS], f"sheets {book.sheetnames}")
    layout = {"grades": ("C2", "Замечания"), "matrix": ("B2", None), "questions": ("B2", "Замечания"),
              "test": ("B2", None), "problems": ("C2", None)}
    for title, file in SHEETS:
        if title not in book.sheetnames:
            continue
        rows = csv_rows(folder / "csv" / f"{file}.csv")
        check_cells(book[title], rows, title)
        check_layout(book[title], rows, title, *layout[file])

    # A question's number beside its kind: "1" and "один ответ", not "1один ответ".
    questions = book["Задания"]
    check(all(questions.cell(row=r, column=1).alignment.horizontal == "center" for r in range(2, 32)),
          "Задания: the questions' numbers run into the column beside them")
    sheet = book["Ведомость"]
    names = [sheet.cell(row=r, column=2) for r in range(2, sheet.max_row + 1)]
    formula = [cell for cell in names if cell.value == FORMULA_NAME]
    check(len(formula) == 1 and formula[0].data_type == "s", f"the name {FORMULA_NAME!r} is not one text cell")
    check(any(sheet.cell(row=cell.row, column=17).value for cell in names), "no row of the sheet has notes")
    check(sum(1 for cell in names if sheet.cell(row=cell.row, column=6).value == 5) >= 1, "no grade 5 as a number")
    # The long name is cut on every sheet, and its record named; the folder's escape written out.
    grades = csv_rows(folder / "csv" / "grades.csv")
    check(any(row[1] == LONG_NAME for row in grades), "the CSV does not hold the long name whole")
    check(any(cell.value == in_cell(LONG_NAME) for cell in names), "the long name is not cut in its cell")
    problems = csv_rows(folder / "csv" / "problems.csv")
    check(any(row[0] == "слишком длинный текст" and row[1].startswith("ЯЯЯ") for row in problems),
          "the record with the long name is not named")
    check(any(row[11].endswith("/class/PC\\x1B[31m12") for row in grades), "the folder's escape is not written out")
    for title, _ in SHEETS:
        for row in book[title].iter_rows(values_only=True):
            check(not any(isinstance(v, str) and "\x1b" in v for v in row), f"{title}: an escape in a cell")
    return 0


def libreoffice(folder):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice is missing (apt-get install libreoffice-calc-nogui): its check is skipped")
        return SKIP
    profile = folder / "profile"
    out = folder / "lo"
    base = [soffice, f"-env:UserInstallation={profile.as_uri()}", "--headless", "--norestore"]
    # Every sheet to a CSV file of its own: UTF-8 (76), ";" (59), '"' (34), cells as shown.
    sheets = "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true,false,false,-1"
    for target in (sheets, "pdf"):
        subprocess.run(base + ["--convert-to", target, "--outdir", str(out), str(folder / "results.xlsx")],
                       check=True, timeout=180, stdout=subprocess.DEVNULL)
    check((out / "results.pdf").stat().st_size > 10000, "LibreOffice's PDF is (nearly) empty")
    # Each sheet on a page's width: a page or two each, not slices of columns.
    if shutil.which("pdfinfo"):
        info = subprocess.run(["pdfinfo", str(out / "results.pdf")], check=True, capture_output=True,
                              text=True).stdout
        pages = int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))
        check(len(SHEETS) <= pages <= 2 * len(SHEETS), f"LibreOffice prints {pages} pages of {len(SHEETS)} sheets")
    def stripped(rows):
        out = []
        for row in rows:
            while row and row[-1] == "":
                row = row[:-1]
            out.append(row)
        return out

    def same(ours, theirs):
        # The same number, give or take the last digit shown: 0.125 is "0,12" to printf, 0.13 to Calc.
        a, b = csv_number(ours), csv_number(theirs)
        if a is None or b is None:
            return in_cell(unguarded(ours)) == theirs
        decimals = len(ours.split(",")[1]) if "," in ours else 0
        return abs(a - b) <= 10 ** -decimals + 1e-9

    for title, file in SHEETS:
        shown = out / f"results-{title}.csv"
        if not shown.exists():
            check(False, f"LibreOffice wrote no {shown.name}")
            continue
        ours = stripped(csv_rows(folder / "csv" / f"{file}.csv"))
        theirs = stripped(csv_rows(shown))
        check(len(ours) == len(theirs), f"{title}: LibreOffice shows {len(theirs)} rows, the CSV has {len(ours)}")
        for r, (a, b) in enumerate(zip(ours, theirs), start=1):
            if len(a) != len(b) or not all(same(x, y) for x, y in zip(a, b)):
                check(False, f"{title}, row {r}: LibreOffice shows {b}, the CSV has {a}")
                break
    grades = (out / "results-Ведомость.csv").read_text(encoding="utf-8")
    check(FORMULA_NAME in grades, f"LibreOffice does not show {FORMULA_NAME!r} as it is")
    return 0


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--libreoffice", action="store_true")
    parser.add_argument("--keep", help="a folder to write into and leave, for pictures")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="studtest-workbook-") as scratch:
        folder = Path(args.keep).absolute() if args.keep else Path(scratch)
        subprocess.run([args.program, str(folder)], check=True, timeout=120)
        status = libreoffice(folder) if args.libreoffice else read_back(folder)
    for failure in failures:
        print(failure)
    if status:
        return status
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
