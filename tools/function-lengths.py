#!/usr/bin/env python3
"""Counts the functions of product code by length, with a brace-matching scan of the C++ sources.

    tools/function-lengths.py                     functions over 100 / 150 / 200 lines in product code
    tools/function-lengths.py --over 150          and lists those over 150, longest first
    tools/function-lengths.py --limits 80,120 DIR  other limits, other folders
    tools/function-lengths.py --self-test          the scan held against a small file made for it

A function's length runs from the first line of its declaration to the line of its closing brace.
Comments, string and character literals and preprocessor lines are blanked before the scan; a
brace opens a function body when what stands before it since the last `;`, `{` or `}` is a
declaration with a parameter list (a constructor's initialisers included) and no `=`. Lambdas and
local classes count inside the function that holds them; class and namespace bodies are scanned
for the functions they hold. Product code is every library, the app and the command-line
programs, without their tests, fuzzers and test-only helpers.
"""
import os
import re
import sys

PRODUCT = ["Calverin", "CalverinDetect", "CalverinKit", "CalverinPlatform", "DuzaDezi", "calverin-rezi",
           "calverin-verifier", "pdf-reader", "pdf-syntax"]
SKIPPED = {"tests", "fuzz", "testing"}
SOURCE = (".cpp", ".cc", ".h", ".hpp")
CONTAINER = re.compile(r"\b(namespace|class|struct|union|enum)\b")
CONTROL = re.compile(r"^(if|for|while|switch|catch|do|else|return)\b")


def blanked(text):
    """The text with comments, literals and preprocessor lines replaced by spaces, lines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) \
                or (c in "uUL" and text.startswith('R"', i + 1)) or text.startswith('u8R"', i):
            start = text.index('"', i)
            paren = text.find("(", start)
            delimiter = text[start + 1:paren]
            end = text.find(")" + delimiter + '"', paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum() and _digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _digit_separator(text, i):
    """Whether the quote at i separates digits of a number (1'000'000)."""
    j = i - 1
    while j >= 0 and (text[j].isalnum() or text[j] in "'."):
        j -= 1
    return text[j + 1].isdigit() and i + 1 < len(text) and text[i + 1].isalnum()


def matching(text, i):
    """The index of the brace that closes the one at i."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(text) - 1


def without_operator_names(head):
    return re.sub(r"\boperator\s*(\(\)|\[\]|->\*?|<=>|[-+*/%^&|~!=<>]+|\w+)", "operator_", head)


def top_level_parens(head):
    """Whether the head holds a parameter list, and whether it holds an `=` outside brackets."""
    depth = 0
    parens = equals = False
    for k, ch in enumerate(head):
        if ch in "([":
            if ch == "(" and depth == 0:
                parens = True
            depth += 1
        elif ch in ")]":
            depth -= 1
        elif ch == "=" and depth == 0:
            before, after = head[k - 1:k], head[k + 1:k + 2]
            if before not in "=!<>" and after != "=":
                equals = True
    return parens, equals


def is_function(head):
    head = without_operator_names(" ".join(head.split()))
    head = re.sub(r"^template\s*<.*?>\s*(?=[A-Za-z_])", "", head)
    if not head or CONTROL.match(head) or CONTAINER.search(head.split("(")[0]):
        return False
    parens, equals = top_level_parens(head)
    return parens and not equals and not head.endswith(("]", ","))


def init_list_start(head):
    """Whether the head is a constructor's declaration that went on into its initialisers."""
    flat = without_operator_names(" ".join(head.split()))
    start = re.search(r"\)\s*(noexcept\s*(\([^)]*\))?\s*)?:(?!:)", flat)
    return start is not None and is_function(flat[:start.start() + 1])


def functions(text):
    """(first line, last line, name) of every function defined in the text."""
    code = blanked(text)
    found = []

    def scan(begin, end):
        head_start = begin
        i = begin
        while i < end:
            ch = code[i]
            if ch in ";}":
                head_start = i + 1
            elif ch == "{":
                head = code[head_start:i]
                close = matching(code, i)
                if re.search(r"[\w>]$", code[head_start:i].rstrip()) and init_list_start(head):
                    # A member's brace initialiser inside a constructor's initialiser list.
                    i = close + 1
                    continue
                stripped = head.strip()
                if is_function(stripped) or init_list_start(stripped):
                    first = code.count("\n", 0, head_start + len(head) - len(head.lstrip())) + 1
                    last = code.count("\n", 0, close) + 1
                    name = re.split(r"\(", without_operator_names(" ".join(stripped.split())))[0].split()[-1:]
                    found.append((first, last, name[0] if name else "?"))
                elif CONTAINER.search(stripped) or stripped.startswith("extern"):
                    scan(i + 1, close)
                i = close + 1
                head_start = i
                continue
            i += 1

    scan(0, len(code))
    return found


def product_files(roots):
    for root in roots:
        for folder, subfolders, names in os.walk(root):
            subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED and not s.startswith("."))
            for name in sorted(names):
                if name.endswith(SOURCE):
                    yield os.path.join(folder, name)


def self_test():
    sample = r'''
#include <x>
#define LONG(a) \
  { a; }
namespace n {
struct S {
  int f() const { return 1; }
  S() : a_{1}, b_(2) {
  }
  S::S(int) noexcept : base::S{}, a_(1) {}
  int a_{0}, b_;
};
static const int table[] = {1, 2, 3};
auto lambda = [] { return 0; };
bool operator==(const S&, const S&) { return "}" == nullptr; }
template <typename T>
T g(T t) noexcept {
  // a } in a comment
  if (t) { return t; }
  return [] { return T{}; }();
}
}  // namespace n
'''
    got = [(first, last, name) for first, last, name in functions(sample)]
    expected = [(7, 7, "f"), (8, 9, "S"), (10, 10, "S::S"), (15, 15, "operator_"), (16, 21, "g")]
    if got != expected:
        print("self-test failed:", got, file=sys.stderr)
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    limits, over, roots = [100, 150, 200], None, []
    args = iter(argv)
    for arg in args:
        if arg == "--limits":
            limits = [int(x) for x in next(args).split(",")]
        elif arg == "--over":
            over = int(next(args))
        else:
            roots.append(arg)
    roots = roots or [r for r in PRODUCT if os.path.isdir(r)]
    lengths = []
    for path in product_files(roots):
        with open(path, encoding="utf-8", errors="replace") as source:
            for first, last, name in functions(source.read()):
                lengths.append((last - first + 1, path, first, name))
    print(f"{len(lengths)} functions in {', '.join(roots)}")
    print(" / ".join(f"{sum(1 for n, *_ in lengths if n > limit)} over {limit}" for limit in limits) + " lines")
    if over is not None:
        for n, path, first, name in sorted(lengths, reverse=True):
            if n > over:
                print(f"{n:5d}  {path}:{first}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
