#!/usr/bin/env python3
"""The README and docs/ link each other, the code's files and the teacher's window's pictures:
every link must lead to a file that is there and, with a #part, to a heading of that file; the
pictures in docs/pictures must be exactly those linked, and exactly those that
tools/results_screenshots.sh --docs retakes, so that a retake leaves no picture stale or unlinked.
    docs_links_test.py SOURCE_DIR
"""
import pathlib
import re
import sys
import unicodedata

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def prose(text):
    """The text outside code blocks and inline code, where a link is a link."""
    lines, fenced = [], False
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced or line.startswith("    "):
            continue
        lines.append(re.sub(r"`[^`]*`", "", line))
    return "\n".join(lines)


def anchor(heading):
    """The id a heading gets where the Markdown is shown (GitHub's rule)."""
    text = heading.strip().lower()
    text = "".join(c for c in text if c in " -_" or unicodedata.category(c)[0] in "LN")
    return text.replace(" ", "-")


def anchors(path):
    return {anchor(line.lstrip("#")) for line in prose(path.read_text()).split("\n") if line.startswith("#")}


def check(root):
    problems = []
    pages = [root / "README.md", root / "CODING_STYLE.md", *sorted((root / "docs").glob("*.md"))]
    linked_pictures = set()
    for page in pages:
        for target in LINK.findall(prose(page.read_text())):
            if re.match(r"[a-z]+:", target):
                continue
            file, _, part = target.partition("#")
            dest = (page.parent / file).resolve() if file else page
            where = f"{page.relative_to(root)}: {target}"
            if not dest.exists():
                problems.append(f"{where}: no such file")
                continue
            if part and (dest.suffix != ".md" or part not in anchors(dest)):
                problems.append(f"{where}: no heading #{part} there")
            if dest.parent == root / "docs" / "pictures":
                linked_pictures.add(dest.name)

    present = {p.name for p in (root / "docs" / "pictures").iterdir()}
    script = (root / "tools" / "results_screenshots.sh").read_text()
    listed = re.search(r"^docs_pictures=\(([^)]*)\)", script, re.M)
    retaken = set(listed.group(1).split()) if listed else set()
    for name in sorted(present - linked_pictures):
        problems.append(f"docs/pictures/{name}: linked from no page")
    for name in sorted(linked_pictures ^ retaken):
        problems.append(f"{name}: linked but not retaken by the script" if name in linked_pictures
                        else f"{name}: retaken by the script but linked from no page")
    return problems


if __name__ == "__main__":
    found = check(pathlib.Path(sys.argv[1]).resolve())
    for problem in found:
        print(problem)
    print(f"{len(found)} broken" if found else "every link leads somewhere, every picture is linked and retaken")
    sys.exit(1 if found else 0)
