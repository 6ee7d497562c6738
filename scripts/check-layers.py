#!/usr/bin/env python3
"""Fails when an include points up the layer order, or when a stage of the
PDF reader includes a later stage. The orders are written here and nowhere
else. Usage: scripts/check-layers.py [ROOT]   (default: the checkout)"""
import os
import re
import sys

# Each module may include its own headers and those of the modules before it.
# Modules on one line are peers that include neither each other.
LAYERS = [["core"], ["archive"], ["sheet"], ["text"], ["store"], ["library"], ["timetable"], ["cli", "shell"]]

# The PDF reader's stages in text/, each a file pair: a stage includes only
# the stages before it.
PDF_STAGES = ["pdf_tokens", "pdf_filters", "pdf_objects", "pdf_cjk_data", "pdf_cjk", "pdf_font_data",
              "pdf_fonts", "pdf_layout", "pdf_content", "pdf"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    rank = {m: i for i, peers in enumerate(LAYERS) for m in peers}
    stage = {s: i for i, s in enumerate(PDF_STAGES)}
    problems, files = [], 0
    for module in rank:
        folder = os.path.join(root, module)
        for dirpath, _, names in os.walk(folder):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                files += 1
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                own = os.path.splitext(name)[0]
                for inc in INCLUDE.findall(text):
                    target = inc.split("/")[0]
                    if "/" not in inc or target not in rank or target == module:
                        if module == "text" and own in stage and inc.startswith("text/"):
                            other = os.path.splitext(inc[len("text/"):])[0]
                            if other in stage and stage[other] > stage[own]:
                                problems.append(f"{rel} includes {inc}: a later stage of the PDF reader")
                        continue
                    if rank[target] >= rank[module]:
                        problems.append(f"{rel} includes {inc}: {target} is not below {module}")
    for p in problems:
        print(p)
    print(f"checked the includes of {files} files: {len(problems)} pointing up")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
