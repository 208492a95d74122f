#!/usr/bin/python3
"""What the teacher's window prints of the sample class, read back from its PDF files.

Runs make_printouts (its path the first argument) in a folder of its own, or with --check
reads a folder it wrote before, and reads the pages with poppler's pdfinfo and pdftotext as
a reader shows them: the grade sheet on at most two pages, each group's heading on the page
of its table's first row, every name on one line, paths from the class's folder; each
attempt on one or two pages that use the page's width, each page with the table's header,
every question's row whole on one page, and each verdict a whole word. Skips (status 77)
where poppler-utils is missing.
"""
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SKIP = 77
QUESTIONS = 30
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def pages_of(pdf):
    info = subprocess.run(["pdfinfo", str(pdf)], check=True, capture_output=True, text=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def page_texts(pdf):
    """Each page's text, its columns laid out as on the page."""
    return [subprocess.run(["pdftotext", "-layout", "-f", str(p), "-l", str(p), str(pdf), "-"],
                           check=True, capture_output=True, text=True).stdout
            for p in range(1, pages_of(pdf) + 1)]


def right_edge(pdf, word):
    """Where `word` ends on the first page, as a share of the page's width."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", str(pdf), "-"],
                          check=True, capture_output=True, text=True).stdout
    width = float(re.search(r'<page width="([\d.]+)"', html).group(1))
    ends = [float(m.group(1)) for m in re.finditer(r'xMax="([\d.]+)"[^>]*>([^<]*)</word>', html)
            if m.group(2) == word]
    return max(ends) / width if ends else 0


def check_sheet(folder, names):
    sheet = folder / "sheet.pdf"
    pages = page_texts(sheet)
    check(1 <= len(pages) <= 2, f"sheet.pdf: {len(pages)} pages, not one or two")
    headings = 0
    for number, page in enumerate(pages, start=1):
        lines = page.splitlines()
        for at, line in enumerate(lines):
            heading = re.match(r"\s*Группа: (\S+)", line)
            if not heading:
                continue
            headings += 1
            # The heading, the table's header and its first row on one page.
            rows = [l for l in lines[at + 1:] if re.match(r"\s*1\s+\S", l)]
            check(rows, f"sheet.pdf, page {number}: the heading {heading.group(0).strip()!r} "
                        f"without its table's first row")
    check(headings == 2, f"sheet.pdf: {headings} group headings, not 2")
    text = "\n".join(pages)
    for name in names:
        check(any(name in line for line in text.splitlines()), f"sheet.pdf: {name!r} is not on one line")
    check(str(folder / "class") not in text.replace("\n", ""), "sheet.pdf: a path from the root, not the class")
    check("PC02/Reports/Report.rtf" in text, "sheet.pdf: the copy's original is not named by its path")


def check_attempt(pdf, name):
    pages = page_texts(pdf)
    check(1 <= len(pages) <= 2, f"{pdf.name} ({name}): {len(pages)} pages, not one or two")
    text = "\n".join(pages)
    right = re.search(r"Правильных ответов: (\d+) из 30", text.replace("\n", " "))
    check(right is not None, f"{pdf.name}: no count of right answers")
    if right:
        # A verdict broken across lines ("неверн" / "о") is a word neither way.
        wrong = len(re.findall(r"(?<!\w)неверно(?!\w)", text))
        whole = len(re.findall(r"(?<!\w)верно(?!\w)", text))
        check(wrong == QUESTIONS - int(right.group(1)) and whole == int(right.group(1)),
              f"{pdf.name}: {whole} «верно» and {wrong} «неверно» for {right.group(1)} right")
    starts = []
    for number, page in enumerate(pages, start=1):
        lines = page.splitlines()
        header = next((i for i, l in enumerate(lines)
                       if all(w in l for w in ("Задание", "Ответ ученика", "Ключ", "Итог"))), None)
        check(header is not None, f"{pdf.name}, page {number}: no header of the table")
        if header is None:
            continue
        body = [l for l in lines[header + 1:] if l.strip()]
        # Under the header a row begins with its number: the rest of a split row would not.
        check(body and re.match(r"\s{0,2}\d{1,2}\s{2,}\S", body[0]),
              f"{pdf.name}, page {number}: the page goes on with a row begun before: {body[:1]}")
        starts += [int(m.group(1)) for l in body if (m := re.match(r"\s{0,2}(\d{1,2})\s{2,}\S", l))]
    check(starts == list(range(1, QUESTIONS + 1)), f"{pdf.name}: rows begin {starts}")
    edge = right_edge(pdf, "Итог")
    check(edge > 0.85, f"{pdf.name}: the table ends at {edge:.2f} of the page's width")


def check_folder(folder):
    names = (folder / "names.txt").read_text(encoding="utf-8").splitlines()
    check_sheet(folder, names)
    attempts = sorted(folder.glob("attempt-*.pdf"))
    check(len(attempts) == len(names) and len(attempts) >= 30, f"{len(attempts)} attempts for {len(names)} names")
    for pdf, name in zip(attempts, names):
        check_attempt(pdf, name)


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?")
    parser.add_argument("--keep", help="a folder to write into and leave, for pictures")
    parser.add_argument("--check", help="a folder make_printouts wrote, read as it is")
    args = parser.parse_args()
    if not shutil.which("pdftotext") or not shutil.which("pdfinfo"):
        print("poppler-utils is missing (tools/setup.sh installs it): the printouts' check is skipped")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="studtest-printouts-") as scratch:
        if args.check:
            folder = Path(args.check).absolute()
        else:
            folder = Path(args.keep).absolute() if args.keep else Path(scratch)
            subprocess.run([args.program, str(folder)], check=True, timeout=240)
        check_folder(folder)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
