#!/usr/bin/env python3
"""The engine's shape, measured from its sources (and, when built, its libraries).

Usage: python3 tools/structure_check.py [-v] [--build DIR] [--check] [--max-globals N]
           [--max-foreign-writes N] [--max-reset-literals N] [--max-system-includes N]
           [--allow-circle "a/x <-> a/y ..."]

Prints five figures and, with -v, every item behind them. --check exits 1 on a
layer violation, a circle of files (but one named by --allow-circle, exactly) or
a library using a higher one, and on any figure above the limit given for it
(no limit: not judged).

The engine is the folders platform/, board/, book/, tablebases/, search/ and
frontend/. The sources are read as text with comments and string contents
removed; nothing is compiled. The rules:

1. Mutable globals: every `extern` declaration in an engine header that names
   an object (not a function) whose own storage is not const: `const T x` and
   `T* const x` are const, `const char* x` (a pointer that may be re-aimed) is
   not. A function-pointer global, `R (*name)(...)`, is a hook, counted apart.
2. Foreign writes: a global of rule 1 (or a hook) written in a file of another
   folder than the header that declares it. A write is an assignment or
   compound assignment to it, to an element or a field of it (not through it:
   `p[i] = ` and `p->f = ` write what a pointer global points at, not the
   global), ++ or --, .store/.exchange/.fetch_*, being the destination of
   memset/memcpy/memmove/strcpy/strncpy/strcat/snprintf/sprintf/std::fill/
   std::copy, or its address handed out (`&x` anywhere but a comparison),
   which lets the receiver write it. A name declared locally (a parameter or a
   local of the same name) is not the global inside that function.
3. Reset literals: inside a function named reset_*, restore_* or clear_*, an
   assignment of a start value to a global (a header global or a namespace-
   scope variable of a source file): a literal (number, character, string,
   true/false/nullptr, {}), an ALL_CAPS constant, or an expression of those
   (`1 << 30`, `32 * 1048576`); a memset or std::fill of one with a literal
   fill counts too. Each assignment counts once (`a = b = 0` counts two).
4. System headers: #include of unistd.h, fcntl.h, poll.h, sys/*, windows.h,
   io.h, signal.h or termios.h in an engine file outside platform/. Files
   named *_posix.cpp / *_windows.cpp (the platform pairs before platform/
   existed) are listed apart and also count.
5. Circles and layers. A unit is a header with its source (board/x.h with
   board/x.cpp, and x_posix.cpp / x_windows.cpp with x.h). Unit A uses unit
   B when a file of A includes a header of B, or calls (or names) a function
   defined in a file of B; a header that only includes others (an umbrella)
   stands for what it includes. A circle is a set of units that reach each
   other through uses. Layers, lowest first: platform, board, then book and
   tablebases (each on board and platform only), search (board, platform;
   front end and tables only through hooks), frontend. A use from a folder of
   a folder it may not use is a layer violation. The link check: `nm` of each
   built libquarvel_<folder>.a; a symbol one library needs that only a library
   it may not use defines is a violation.
"""

import argparse
import builtins
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

FOLDERS = ["platform", "board", "book", "tablebases", "search", "frontend"]
# What each folder may use besides itself.
ALLOWED = {
    "platform": set(),
    "board": {"platform"},
    "book": {"board", "platform"},
    "tablebases": {"board", "platform"},
    "search": {"board", "platform"},
    "frontend": {"search", "book", "tablebases", "board", "platform"},
}
SYSTEM_HEADER = re.compile(r"^(unistd\.h|fcntl\.h|poll\.h|sys/.*|windows\.h|io\.h|signal\.h|termios\.h)$")
PLATFORM_PAIR = re.compile(r"_(posix|windows)\.cpp$")
RESET_FUNCTION = re.compile(r"^(reset|restore|clear)_\w+$")
KEYWORDS = set(
    """alignas alignof and asm auto bool break case catch char char8_t char16_t char32_t class
    const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
    default delete do double dynamic_cast else enum explicit export extern false float for friend
    goto if inline int long mutable namespace new noexcept not nullptr operator or private
    protected public register reinterpret_cast requires return short signed sizeof static
    static_assert static_cast struct switch template this thread_local throw true try typedef
    typeid typename union unsigned using virtual void volatile wchar_t while defined""".split()
)
WRITING_CALLS = {
    "memset", "memcpy", "memmove", "strcpy", "strncpy", "strcat", "strncat", "snprintf",
    "sprintf", "vsnprintf", "fill", "fill_n", "copy", "copy_n",
}
TOKEN = re.compile(
    r"""(?P<id>[A-Za-z_]\w*)|(?P<num>(?:0[xX][0-9a-fA-F']+|\d[\d']*(?:\.\d*)?(?:[eE][-+]?\d+)?)[uUlLfF]*)
    |(?P<str>"(?:[^"\\\n]|\\.)*")|(?P<chr>'(?:[^'\\\n]|\\.)*')
    |(?P<op><<=|>>=|->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||::|[-+*/%&|^]=|[{}()\[\];,.=<>!~?:+\-*/%&|^#])""",
    re.X,
)


# ----------------------------------------------------------------- reading


def strip_source(text):
    """The text without comments, string and character contents (kept as "" and ''),
    and with preprocessor lines blanked except #include; line numbers kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == '"' and text.startswith('R"', i - 1) and (i < 2 or not text[i - 2].isalnum()):
            m = re.match(r'"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i)
            out.append('"' + '"' + "\n" * text.count("\n", i, end))
            i = end + len(m.group(1)) + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    lines = "".join(out).split("\n")
    for k, line in enumerate(lines):
        s = line.strip()
        if s.startswith("#") and not s.startswith("#include"):
            lines[k] = ""
    return "\n".join(lines)


class Tok:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


def tokenize(stripped):
    toks = []
    for number, line in enumerate(stripped.split("\n"), 1):
        if line.strip().startswith("#"):
            continue
        for m in TOKEN.finditer(line):
            toks.append(Tok(m.lastgroup, m.group(m.lastgroup), number))
    return toks


class Function:
    def __init__(self, name, file, line, local, body, params):
        self.name, self.file, self.line, self.local = name, file, line, local
        self.body, self.params = body, params  # token lists


class SourceFile:
    def __init__(self, root, path):
        self.path = path
        self.folder = path.split("/")[0]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            self.raw = f.read()
        self.stripped = strip_source(self.raw)
        self.includes = re.findall(r'^\s*#\s*include\s*"([^"]+)"', self.stripped, re.M)
        self.system_includes = re.findall(r"^\s*#\s*include\s*<([^>]+)>", self.stripped, re.M)
        self.toks = tokenize(self.stripped)
        self.functions = []  # Function
        self.top_statements = []  # token lists of namespace-scope declarations
        self.parse()

    def parse(self):
        """Splits the namespace scope into statements and function bodies."""
        toks, i, n = self.toks, 0, len(self.toks)
        anon_depth = []  # brace depths of the anonymous namespaces open
        depth = 0
        start = 0
        while i < n:
            t = toks[i].text
            if t == "namespace" or (t == "extern" and i + 1 < n and toks[i + 1].kind == "str"):
                j = i + 1
                while j < n and toks[j].text not in ("{", ";"):
                    j += 1
                if j < n and toks[j].text == "{":
                    if t == "namespace" and j == i + 1:
                        anon_depth.append(depth + 1)
                    depth += 1
                    i = start = j + 1
                    continue
            if t == "}":
                if anon_depth and anon_depth[-1] == depth:
                    anon_depth.pop()
                depth -= 1
                i = start = i + 1
                continue
            if t == ";":
                self.top_statements.append(toks[start:i])
                i = start = i + 1
                continue
            if t == "{":
                head = toks[start:i]
                close = self.matching(i)
                fn = self.function_head(head)
                if fn is None:
                    # A record, an enum or a braced initialiser: up to its ';'.
                    j = close + 1
                    while j < n and toks[j].text != ";":
                        j = self.matching(j) + 1 if toks[j].text == "{" else j + 1
                    self.top_statements.append(toks[start:j])
                    i = start = j + 1
                    continue
                name, params = fn
                local = bool(anon_depth) or any(x.text == "static" for x in head)
                self.functions.append(
                    Function(name, self.path, toks[i].line, local, toks[i + 1 : close], params)
                )
                i = start = close + 1
                continue
            i += 1

    def matching(self, i):
        depth = 0
        for j in range(i, len(self.toks)):
            if self.toks[j].text == "{":
                depth += 1
            elif self.toks[j].text == "}":
                depth -= 1
                if depth == 0:
                    return j
        return len(self.toks) - 1

    @staticmethod
    def function_head(head):
        """(name, parameter tokens) when the tokens before a '{' open a function."""
        if not head or head[0].text in ("struct", "class", "enum", "union", "typedef", "using"):
            return None
        if any(t.text == "=" for t in head):
            return None
        # The name is the identifier before the first '(' at angle depth 0.
        for k, t in enumerate(head):
            if t.text == "(":
                if k == 0 or head[k - 1].kind != "id" or head[k - 1].text in KEYWORDS:
                    return None
                depth, end = 0, k
                for m in range(k, len(head)):
                    depth += head[m].text == "("
                    depth -= head[m].text == ")"
                    if depth == 0:
                        end = m
                        break
                return head[k - 1].text, head[k + 1 : end]
        return None


def unit_of(path):
    stem = os.path.splitext(path)[0]
    return re.sub(r"_(posix|windows)$", "", stem) if PLATFORM_PAIR.search(path) else stem


def load(root):
    files = {}
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                    files[path] = SourceFile(root, path)
    return files


# ----------------------------------------------------------------- globals


class Global:
    def __init__(self, name, header, line, hook, pointer, rank):
        self.name, self.header, self.line = name, header, line
        self.hook, self.pointer, self.rank = hook, pointer, rank
        self.folder = header.split("/")[0]


def header_globals(files):
    found = {}
    for f in files.values():
        if not f.path.endswith(".h"):
            continue
        for st in f.top_statements:
            if not st or st[0].text != "extern" or (len(st) > 1 and st[1].kind == "str"):
                continue
            g = declared_object(st, f.path)
            if g is not None:
                found[g.name] = g
    return found


def declared_object(st, path):
    texts = [t.text for t in st]
    cut = texts.index("=") if "=" in texts else len(texts)
    texts = texts[:cut]
    hook = re.search(r"\(\s*\*\s*(\w+)\s*\)\s*\(", " ".join(texts))
    if hook:
        return Global(hook.group(1), path, st[0].line, True, True, 0)
    if "(" in texts:
        return None  # a function
    rank = 0
    while texts and texts[-1] == "]":
        k = len(texts) - 1 - texts[::-1].index("[")
        texts = texts[:k]
        rank += 1
    name = texts[-1]
    specifiers = texts[1:-1]
    if "*" in specifiers:
        last_star = len(specifiers) - 1 - specifiers[::-1].index("*")
        const = "const" in specifiers[last_star + 1 :]
        pointer = True
    else:
        const = "const" in specifiers or "constexpr" in specifiers
        pointer = False
    if const:
        return None
    return Global(name, path, st[0].line, False, pointer, rank)


def namespace_variables(files):
    """Namespace-scope variables defined in source files (for the reset rule)."""
    names = set()
    for f in files.values():
        for st in f.top_statements:
            texts = [t.text for t in st]
            if not texts or texts[0] in ("using", "typedef", "template", "struct", "class", "enum",
                                         "static_assert", "union", "friend"):
                continue
            cut = len(texts)
            for stop in ("=", "{"):
                if stop in texts:
                    cut = min(cut, texts.index(stop))
            head = texts[:cut]
            if "(" in head and not re.search(r"\(\s*\*", " ".join(head)):
                continue
            while head and head[-1] == "]":
                head = head[: len(head) - 1 - head[::-1].index("[")]
            if len(head) >= 2 and re.match(r"^[A-Za-z_]\w*$", head[-1]) and head[-1] not in KEYWORDS:
                names.add(head[-1])
    return names


def local_names(fn):
    """Names a function declares for itself: parameters and locals (a type or
    '*'/'&' before the name, then '=', ';', ',', '[', '(' or '{')."""
    names = set()
    for toks in (fn.params, fn.body):
        for k in range(1, len(toks) - 1):
            t, before, after = toks[k], toks[k - 1], toks[k + 1]
            if t.kind != "id" or t.text in KEYWORDS:
                continue
            typed = (before.kind == "id" and before.text not in ("return", "case", "else", "goto",
                                                                 "delete", "throw", "sizeof", "new"))
            typed = typed or (before.text in ("*", "&") and k >= 2 and
                              (toks[k - 2].kind == "id" or toks[k - 2].text in (">", "*")))
            if typed and after.text in ("=", ";", ",", "[", "{", ")", ":"):
                names.add(t.text)
    return names


def write_sites(toks, names, skip):
    """(name, line, how) for every write of a global in a token list."""
    sites = []
    n = len(toks)
    for k, t in enumerate(toks):
        if t.kind != "id" or t.text not in names or t.text in skip:
            continue
        g = names[t.text]
        prev = toks[k - 1].text if k else ""
        if prev in (".", "->", "::"):
            continue
        # Prefix step.
        if prev in ("++", "--"):
            sites.append((t.text, t.line, prev))
            continue
        if prev == "&" and (k < 2 or toks[k - 2].kind not in ("id", "num") and toks[k - 2].text not in (")", "]")):
            nxt = toks[k + 1].text if k + 1 < n else ""
            if nxt not in ("==", "!="):
                sites.append((t.text, t.line, "&"))
                continue
        # Selectors after the name: subscripts, fields.
        j, subs, through = k + 1, 0, False
        while j < n:
            if toks[j].text == "[":
                depth = 0
                while j < n:
                    depth += toks[j].text == "["
                    depth -= toks[j].text == "]"
                    j += 1
                    if depth == 0:
                        break
                subs += 1
                if g.pointer and subs > g.rank:
                    through = True
            elif toks[j].text in (".", "->") and j + 1 < n and toks[j + 1].kind == "id":
                if toks[j].text == "->":
                    through = True
                if toks[j].text == "." and toks[j + 1].text in ("store", "exchange", "fetch_add",
                                                                 "fetch_sub", "fetch_or", "fetch_and"):
                    sites.append((t.text, t.line, "." + toks[j + 1].text))
                    break
                j += 2
            else:
                break
        else:
            continue
        if through or j >= n:
            continue
        op = toks[j].text
        if op in ("=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "++", "--"):
            sites.append((t.text, t.line, op))
        # Destination of a writing call: f(name ...) or std::f(name ...).
        if prev == "(" and k >= 2 and toks[k - 2].text in WRITING_CALLS:
            sites.append((t.text, t.line, toks[k - 2].text))
    return sites


# ----------------------------------------------------------------- figures


def foreign_writes(files, globals_):
    found = []  # (global, file, line, how)
    for f in files.values():
        for fn in f.functions:
            skip = local_names(fn)
            for name, line, how in write_sites(fn.body, globals_, skip):
                found.append((globals_[name], f.path, line, how))
        for st in f.top_statements:
            if st and st[0].text == "extern":
                continue
            for name, line, how in write_sites(st, globals_, set()):
                if how == "&":
                    found.append((globals_[name], f.path, line, how))
    return [w for w in found if w[1].split("/")[0] != w[0].folder]


LITERAL_TOKEN = re.compile(r"^(\d.*|0[xX].*|[A-Z][A-Z0-9_]*|true|false|nullptr|NULL|\"\"|''|[-+*/<>|&~()]|<<|>>|\{|\})$")


def is_literal(toks):
    if not toks:
        return False
    if any(not LITERAL_TOKEN.match(t.text) for t in toks):
        return False
    return any(t.kind in ("num", "str", "chr") or t.kind == "id" or t.text in ("{",) for t in toks)


def reset_literals(files, globals_, file_vars):
    names = set(globals_) | file_vars
    found = []  # (function, file, line, name, value)
    for f in files.values():
        for fn in f.functions:
            if not RESET_FUNCTION.match(fn.name):
                continue
            skip = local_names(fn)
            for stmt in split_statements(fn.body):
                found.extend(literal_assignments(fn, stmt, names, skip))
    return found


def split_statements(body):
    out, cur = [], []
    for t in body:
        if t.text in (";", "{", "}"):
            if cur:
                out.append(cur)
            cur = []
        else:
            cur.append(t)
    if cur:
        out.append(cur)
    return out


def literal_assignments(fn, stmt, names, skip):
    texts = [t.text for t in stmt]
    found = []
    # memset(x, LITERAL, ...) / std::fill(...)
    for k, t in enumerate(texts):
        if t in ("memset", "fill", "fill_n") and k + 2 < len(texts) and texts[k + 1] == "(":
            target = texts[k + 2] if texts[k + 2] != "&" else texts[k + 3]
            if target in names and target not in skip:
                found.append((fn, stmt[k].line, target, " ".join(texts[k:])))
            return found
    # Chains: a = b[i] = value
    parts, cur = [], []
    for t in stmt:
        if t.text == "=":
            parts.append(cur)
            cur = []
        else:
            cur.append(t)
    parts.append(cur)
    if len(parts) < 2 or not is_literal(parts[-1]):
        return found
    value = " ".join(t.text for t in parts[-1])
    for lhs in parts[:-1]:
        if not lhs or lhs[0].text not in names or lhs[0].text in skip:
            continue
        if any(t.text == "->" for t in lhs):
            continue
        found.append((fn, lhs[0].line, lhs[0].text, value))
    return found


def system_includes(files):
    found = []
    for f in files.values():
        if f.folder == "platform":
            continue
        for h in f.system_includes:
            if SYSTEM_HEADER.match(h):
                found.append((f.path, h, bool(PLATFORM_PAIR.search(f.path))))
    return found


# ----------------------------------------------------------------- uses


def uses(files):
    """unit -> unit -> set of reasons ("include x.h", "calls f")."""
    headers = {p for p in files if p.endswith(".h")}

    def umbrella(path):
        f = files[path]
        return path.endswith(".h") and not f.toks and unit_of(path) + ".cpp" not in files

    def resolve(path, seen):
        if path in seen or path not in files:
            return []
        seen.add(path)
        if umbrella(path):
            out = []
            for inc in files[path].includes:
                out += resolve(inc, seen)
            return out
        return [path]

    defined = defaultdict(set)  # name -> files (not file-local)
    for f in files.values():
        for fn in f.functions:
            if not fn.local:
                defined[fn.name].add(f.path)
    edges = defaultdict(lambda: defaultdict(set))
    for f in files.values():
        a = unit_of(f.path)
        for inc in f.includes:
            if inc in headers:
                for target in resolve(inc, set()):
                    b = unit_of(target)
                    if b != a:
                        edges[a][b].add("includes " + inc)
        own = {fn.name for fn in f.functions}
        scopes = [(fn.body, local_names(fn)) for fn in f.functions]
        # At namespace scope only initialisers name functions (tables of them);
        # a declaration names nothing it uses.
        for st in f.top_statements:
            texts = [t.text for t in st]
            if "=" in texts and texts[0] not in ("using", "typedef", "template"):
                scopes.append((st[texts.index("=") + 1 :], set()))
        for toks, skip in scopes:
            for k, t in enumerate(toks):
                if t.kind != "id" or t.text not in defined or t.text in own or t.text in skip:
                    continue
                if k and toks[k - 1].text in (".", "->", "::"):
                    continue
                if k + 1 < len(toks) and toks[k + 1].text == "::":
                    continue
                for target in defined[t.text]:
                    b = unit_of(target)
                    if b != a:
                        edges[a][b].add("calls " + t.text)
    return edges


def circles(edges):
    """Strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []
    nodes = set(edges) | {b for a in edges for b in edges[a]}
    counter = [0]

    def visit(v):
        work = [(v, iter(sorted(edges.get(v, {}))))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        while work:
            node, it = work[-1]
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(edges.get(w, {})))))
                    break
                if w in on:
                    low[node] = min(low[node], index[w])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    comp = []
                    while True:
                        w = stack.pop()
                        on.discard(w)
                        comp.append(w)
                        if w == node:
                            break
                    if len(comp) > 1:
                        out.append(sorted(comp))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def layer_violations(edges):
    found = []
    for a in sorted(edges):
        fa = a.split("/")[0]
        for b in sorted(edges[a]):
            fb = b.split("/")[0]
            if fa != fb and fb not in ALLOWED[fa]:
                found.append((a, b, sorted(edges[a][b])))
    return found


def link_violations(build):
    """(library, symbol, defining libraries) for each symbol a library takes from
    one it may not use; None when the libraries are not built."""
    if build is None or not shutil.which("nm"):
        return None
    libs = {}
    for folder in FOLDERS:
        path = os.path.join(build, "libquarvel_%s.a" % folder)
        if os.path.exists(path):
            libs[folder] = path
    if not libs:
        return None
    defined, undefined = {}, {}
    for folder, path in libs.items():
        out = subprocess.run(["nm", "-g", path], capture_output=True, text=True, check=True).stdout
        d, u = set(), set()
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 2 and parts[0] == "U":
                u.add(parts[1])
            elif len(parts) == 3 and parts[1] not in ("U", "w", "v"):
                d.add(parts[2])
        defined[folder], undefined[folder] = d, u - d
    found = []
    for folder in libs:
        ok = ALLOWED[folder] | {folder}
        for sym in sorted(undefined[folder]):
            owners = {f for f in libs if sym in defined[f]}
            if owners and not owners & ok:
                found.append((folder, sym, sorted(owners)))
    return found


def demangle(names):
    if not names or not shutil.which("c++filt"):
        return names
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines()


# ----------------------------------------------------------------- report


def quiet_print(*items, **options):
    """print for --quiet: the numbered figure lines and the verdict only."""
    text = " ".join(str(i) for i in items)
    if re.match(r"^(\d\. |check: )", text):
        builtins.print(*items, **options)


# A tree with one of each fault: the figures the rules above must give.
SELF_TEST_TREE = {
    "board/out.h": "extern int mode;\nextern const int LIMIT;\nextern const char* name;\n"
                   "extern int (*hook)(int);\nint get_mode();\n",
    "board/out.cpp": '#include "board/out.h"\nint mode = 1;\nconst char* name = "x";\n'
                     "int (*hook)(int);\nint get_mode() { return mode; }\n"
                     "void reset_out() { mode = 1; name = nullptr; }\n",
    "search/think.h": "void think();\n",
    "search/think.cpp": '#include "search/think.h"\n#include "board/out.h"\n#include <unistd.h>\n'
                        "void think() { int mode = 3; mode++; helper(); }\nvoid helper2() { mode += 2; }\n",
    "search/helper.cpp": '#include "search/think.h"\nvoid helper() { think(); memset(&mode, 0, 4); }\n',
    "book/book.cpp": '#include "frontend/ui.h"\nvoid book() { ui(); }\n',
    "frontend/ui.h": "void ui();\n",
    "frontend/ui.cpp": '#include "board/out.h"\nint ui_hook(int) { return 0; }\n'
                       "void ui() { hook = ui_hook; mode = 0; }\n",
}


def self_test():
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        for path, text in SELF_TEST_TREE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        files = load(root)
        globals_ = header_globals(files)
        writes = foreign_writes(files, globals_)
        edges = uses(files)
        got = {
            "globals": sorted(g.name for g in globals_.values() if not g.hook),
            "hooks": sorted(g.name for g in globals_.values() if g.hook),
            "writes": sorted((w[0].name, w[1], w[3]) for w in writes),
            "literals": sorted(x[2] for x in reset_literals(files, globals_, namespace_variables(files))),
            "includes": system_includes(files),
            "circles": circles(edges),
            "layers": [(a, b) for a, b, _ in layer_violations(edges)],
            "units": [unit_of("board/x_posix.cpp"), unit_of("board/x.h")],
        }
    want = {
        "globals": ["mode", "name"],
        "hooks": ["hook"],
        "writes": [("hook", "frontend/ui.cpp", "="), ("mode", "frontend/ui.cpp", "="),
                   ("mode", "search/helper.cpp", "&"), ("mode", "search/think.cpp", "+=")],
        "literals": ["mode", "name"],
        "includes": [("search/think.cpp", "unistd.h", False)],
        "circles": [["search/helper", "search/think"]],
        "layers": [("book/book", "frontend/ui")],
        "units": ["board/x", "board/x"],
    }
    bad = [k for k in want if got[k] != want[k]]
    for k in bad:
        builtins.print("self-test %s: got %s, want %s" % (k, got[k], want[k]))
    builtins.print("self-test: " + ("FAILED" if bad else "passed"))
    return 1 if bad else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--root", default=os.path.dirname(here), help="repository (default: this one)")
    ap.add_argument("--build", help="build directory with the libraries (default: ROOT/build if there)")
    ap.add_argument("-v", "--verbose", action="store_true", help="list every item behind a figure")
    ap.add_argument("-q", "--quiet", action="store_true", help="the figures alone")
    ap.add_argument("--self-test", action="store_true", help="measure a small made-up tree")
    ap.add_argument("--check", action="store_true", help="exit 1 on a layer violation or circle")
    for limit in ("globals", "foreign-writes", "reset-literals", "system-includes"):
        ap.add_argument("--max-" + limit, type=int, metavar="N", help="with --check: fail above N")
    ap.add_argument("--allow-circle", action="append", default=[], metavar="UNITS",
                    help="with --check: tolerate the circle of exactly these units, named as the "
                    "report names it (\"a/x <-> a/y\"); repeatable")
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    root = os.path.abspath(args.root)
    build = args.build or (os.path.join(root, "build") if os.path.isdir(os.path.join(root, "build")) else None)

    files = load(root)
    globals_ = header_globals(files)
    plain = sorted((g for g in globals_.values() if not g.hook), key=lambda g: (g.header, g.name))
    hooks = sorted((g for g in globals_.values() if g.hook), key=lambda g: (g.header, g.name))
    writes = foreign_writes(files, globals_)
    literals = reset_literals(files, globals_, namespace_variables(files))
    includes = system_includes(files)
    edges = uses(files)
    rings = circles(edges)
    layers = layer_violations(edges)
    links = link_violations(build)
    v = args.verbose
    if args.quiet:
        global print
        print = quiet_print

    print("1. mutable globals declared in headers: %d (hooks apart: %d)" % (len(plain), len(hooks)))
    if v:
        by_header = defaultdict(list)
        for g in plain:
            by_header[g.header].append(g.name)
        for h in sorted(by_header):
            print("   %s (%d): %s" % (h, len(by_header[h]), " ".join(by_header[h])))
        print("   hooks: %s" % " ".join("%s (%s)" % (g.name, g.header) for g in hooks))

    plain_w = defaultdict(list)
    hook_w = defaultdict(list)
    for g, path, line, how in writes:
        (hook_w if g.hook else plain_w)[g.name].append("%s:%d %s" % (path, line, how))
    print("2. globals written from another folder: %d (hooks apart: %d)" % (len(plain_w), len(hook_w)))
    for table in (plain_w, hook_w):
        for name in sorted(table):
            g = globals_[name]
            hook = "hook " if g.hook else ""
            sites = sorted(set(table[name]))
            shown = sites if v else sites[:3] + (["..."] if len(sites) > 3 else [])
            print("   %s%s (%s): %s" % (hook, name, g.header, ", ".join(shown)))

    print("3. literal start values assigned in reset functions: %d" % len(literals))
    if v:
        for fn, line, name, value in literals:
            print("   %s:%d %s: %s = %s" % (fn.file, line, fn.name, name, value))
    else:
        per_fn = defaultdict(int)
        for fn, _, _, _ in literals:
            per_fn["%s %s" % (fn.file, fn.name)] += 1
        for key in sorted(per_fn):
            print("   %s: %d" % (key, per_fn[key]))

    pairs = sum(1 for i in includes if i[2])
    print("4. system headers included outside platform/: %d (%d of them in *_posix/*_windows files)"
          % (len(includes), pairs))
    for path, h, pair in includes:
        if v or not pair:
            print("   %s: <%s>%s" % (path, h, " (platform pair)" if pair else ""))

    link = "not built (no libquarvel_*.a)" if links is None else "%d" % len(links)
    print("5. circles of files: %d; layer violations: %d; link: %s" % (len(rings), len(layers), link))
    for ring in rings:
        print("   circle: %s" % " <-> ".join(ring))
        members = set(ring)
        for a in ring:
            for b in sorted(edges[a]):
                if b in members:
                    reasons = sorted(edges[a][b])
                    print("      %s -> %s: %s" % (a, b, ", ".join(reasons[:4]) + (" ..." if len(reasons) > 4 else "")))
    for a, b, reasons in layers:
        print("   layer: %s -> %s: %s" % (a, b, ", ".join(reasons[:4])))
    if links:
        names = demangle([s for _, s, _ in links])
        for (lib, _, owners), name in zip(links, names):
            print("   link: libquarvel_%s.a needs %s from %s" % (lib, name, ", ".join(owners)))

    failures = []
    if args.check:
        allowed = {" <-> ".join(sorted(a.split(" <-> "))) for a in args.allow_circle}
        judged = [r for r in rings if " <-> ".join(sorted(r)) not in allowed]
        if judged:
            failures.append("circles of files")
        elif rings:
            print("check: tolerated circles (--allow-circle): %d" % len(rings))
        if layers:
            failures.append("layer violations")
        if links:
            failures.append("libraries using higher ones")
        limits = [(args.max_globals, len(plain), "mutable globals"),
                  (args.max_foreign_writes, len(plain_w), "foreign writes"),
                  (args.max_reset_literals, len(literals), "reset literals"),
                  (args.max_system_includes, len(includes), "system includes")]
        for limit, value, what in limits:
            if limit is not None and value > limit:
                failures.append("%s %d > %d" % (what, value, limit))
        print("check: " + ("FAILED: " + "; ".join(failures) if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
