#!/usr/bin/env python3
"""Lists the C++ functions of a source folder that are longer than a limit.

A function's length runs from the line where its declaration starts (return
type or name) to the line of its closing brace; lambdas and local classes
count with the function that holds them, and a lambda or initialiser at
namespace scope is no function of its own. Comments, string and character
literals (raw strings included) and preprocessor lines are read past, so
their braces do not count.

Usage: funcoes_longas.py [--limite N] [folder or file ...]   (defaults: 150, src)
Prints "lines file:line name" per function over the limit, longest first, then
the count. It measures and exits with 0. With --casos it runs its own cases
instead (exit 1 when one is read wrong).
"""

import os
import re
import sys

CONTENTOR = re.compile(r"^(?:template\s*<.*>\s*)?(?:typedef\s+)?(?:inline\s+)?\b(namespace|class|struct|union|enum)\b"
                       r"|^extern\s*\"\"\s*$", re.S)
ESPECIFICADOR = re.compile(r"\b(?:public|private|protected|signals|Q_SIGNALS|slots|Q_SLOTS)\b\s*(?:\w+\s*)?:(?!:)")
# Macros that stand alone before a declaration: Q_OBJECT, Q_DECLARE_METATYPE(X), ...
MACRO = re.compile(r"^\s*(?:[A-Z][A-Z0-9_]+(?:\s*\([^()]*\))?\s*\n)+")
MODELO = re.compile(r"^\s*template\s*<")
# What may stand between the ")" of the parameters and the body.
CAUDA = re.compile(r"\)\s*(?:(?:const|volatile|noexcept|override|final|mutable|&&|&)\s*|noexcept\s*\([^()]*\)\s*"
                   r"|->[^{;]*)*$")
NOME = re.compile(r"((?:[\w~]+(?:<[^<>]*>)?::)*(?:operator\s*(?:\(\)|[^\s(]+)|~?\w+))\s*$")


def limpo(texto):
    """The text with comments, literals and preprocessor lines blanked; line breaks kept."""
    saida, i, n = [], 0, len(texto)
    inicio_linha = True
    cru = re.compile(r'(?:u8|u|U|L)?R"([^(\s]{0,16})\(')
    while i < n:
        c = texto[i]
        if c == "\n":
            inicio_linha = True
            saida.append(c)
            i += 1
            continue
        if inicio_linha and c == "#":
            k = i
            while True:
                k = texto.find("\n", k)
                if k < 0:
                    k = n
                    break
                if texto[k - 1] != "\\":
                    break
                k += 1
            saida.append("\n" * texto.count("\n", i, k))
            i = k
            continue
        if c not in " \t":
            inicio_linha = False
        if c in "uULR" and (i == 0 or not (texto[i - 1].isalnum() or texto[i - 1] == "_")):
            m = cru.match(texto, i)
            if m:
                fim = texto.find(")" + m.group(1) + '"', m.end())
                fim = n if fim < 0 else fim + len(m.group(1)) + 2
                saida.append('""' + "\n" * texto.count("\n", i, fim))
                i = fim
                continue
        if c == "'" and i > 0 and texto[i - 1].isalnum() and i + 1 < n and texto[i + 1].isalnum() \
                and texto[i - 1].isdigit():
            saida.append(" ")  # digit separator: 1'000
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and texto[j] != c and texto[j] != "\n":
                j += 2 if texto[j] == "\\" else 1
            saida.append(c + c)
            i = j + 1
        elif texto.startswith("//", i):
            j = texto.find("\n", i)
            i = n if j < 0 else j
        elif texto.startswith("/*", i):
            j = texto.find("*/", i + 2)
            j = n if j < 0 else j + 2
            saida.append("\n" * texto.count("\n", i, j))
            i = j
        else:
            saida.append(c)
            i += 1
    return "".join(saida)


def _branco(m):
    return re.sub(r"[^\n]", " ", m.group(0))


def _sem_modelo(cab):
    """The header without a leading template <...> parameter list."""
    m = MODELO.match(cab)
    if not m:
        return cab
    prof, k = 0, m.end() - 1
    while k < len(cab):
        if cab[k] == "<":
            prof += 1
        elif cab[k] == ">":
            prof -= 1
            if prof == 0:
                return " " * (k + 1) + cab[k + 1:]
        k += 1
    return cab


def _fora_de_parenteses(cab):
    saida, prof = [], 0
    for c in cab:
        if c == "(":
            prof += 1
        elif c == ")":
            prof -= 1
        elif prof == 0:
            saida.append(c)
    return "".join(saida)


def _parametros(cab):
    """Index of the ")" that closes the first top-level "(", or -1."""
    prof = 0
    for k, c in enumerate(cab):
        if c == "(":
            prof += 1
        elif c == ")":
            prof -= 1
            if prof == 0:
                return k
    return -1


def _abertura(cab):
    """Index of the first top-level "(" after any template list, or -1."""
    k = cab.find("(", len(cab) - len(_sem_modelo(cab).lstrip()))
    return k


def _classificar(cab):
    """'contentor', 'funcao', 'iniciador' (a brace inside a constructor's list) or 'outro'."""
    s = cab.strip()
    if CONTENTOR.search(s) and "(" not in s:
        return "contentor"
    if CONTENTOR.search(s) and re.match(r"^(?:template\s*<.*>\s*)?(?:class|struct|union|enum)\b[^(]*:", s, re.S):
        return "contentor"  # class X : public Base<decltype(y)>
    fecho = _parametros(s)
    if fecho < 0:
        return "outro"
    fora = _fora_de_parenteses(s)
    fora = fora.replace("==", "").replace("!=", "").replace("<=", "").replace(">=", "")
    fora = re.sub(r"operator\s*\S*=", "", fora)
    if "=" in fora or s.startswith("[") or s.endswith(","):
        return "outro"
    resto = s[fecho + 1:]
    lista = re.match(r"\s*(?:noexcept\s*)?:(?!:)", resto)
    if lista:
        # A constructor: its body follows a ")" or "}" of the list; any other
        # brace initialises a member.
        return "funcao" if s.endswith((")", "}")) else "iniciador"
    return "funcao" if CAUDA.search(s) else "outro"


def funcoes(texto):
    """(first line, last line, name) of each function defined in the text."""
    t = limpo(texto)
    pilha = []        # kinds of the open braces
    abertas = []      # (first line, name) per open function
    inicio = 0        # start of the text before the next brace at declaration level
    resultado = []
    linha = 1
    for i, c in enumerate(t):
        if c == "\n":
            linha += 1
        elif c == ";":
            if not pilha or pilha[-1] == "contentor":
                inicio = i + 1
        elif c == "{":
            if pilha and pilha[-1] not in ("contentor", "iniciador"):
                pilha.append("dentro")
                continue
            cab = t[inicio:i]
            cab = ESPECIFICADOR.sub(_branco, cab)
            cab = MACRO.sub(_branco, cab)
            tipo = _classificar(_sem_modelo(cab))
            pilha.append(tipo)
            if tipo == "funcao":
                desvio = len(cab) - len(cab.lstrip())
                primeira = linha - cab.count("\n", desvio)
                abre = _abertura(cab)
                nome = NOME.search(cab[:abre].rstrip()) if abre > 0 else None
                abertas.append((primeira, nome.group(1) if nome else "?"))
            if tipo in ("contentor", "funcao", "outro"):
                inicio = i + 1
        elif c == "}":
            if not pilha:
                continue
            tipo = pilha.pop()
            if tipo == "funcao":
                primeira, nome = abertas.pop()
                resultado.append((primeira, linha, nome))
            if tipo in ("contentor", "funcao") and (not pilha or pilha[-1] == "contentor"):
                inicio = i + 1
            elif tipo == "outro" and (not pilha or pilha[-1] == "contentor"):
                inicio = i + 1
    return resultado


def fontes(caminhos):
    """The C++ files named, and those under the folders named."""
    for c in caminhos:
        if os.path.isfile(c):
            yield c
            continue
        for base, _, nomes in os.walk(c):
            for nome in sorted(nomes):
                if nome.endswith((".cpp", ".h", ".hpp", ".cc")):
                    yield os.path.join(base, nome)


# (source, expected (first line, last line, name) per function)
CASOS = [
    ('void f()\n{\n    const char *s = "{";\n    // }\n    char c = \'}\';\n}\n', [(1, 6, "f")]),
    ('QString g() {\n    return R"x({ } })x";\n}\n', [(1, 3, "g")]),
    ("A::A(int x)\n    : b{x}, c(2)\n{\n}\n", [(1, 4, "A::A")]),
    ("namespace n {\nclass C {\npublic:\n    int m() const { return 1; }\n};\n}\n", [(4, 4, "m")]),
    ("const auto h = [](int a) {\n    if (a) { return 1; }\n    return 0;\n};\nconst int t[] = {1, 2};\n", []),
    ("auto operator+(A a, A b) -> A\n{\n    return a;\n}\n", [(1, 4, "operator+")]),
    ("void k()\n{\n    auto l = [] {\n    };\n    struct L { void x() {} };\n}\n", [(1, 6, "k")]),
    ("template <typename T = int>\nT z(T v)\n{\n    return v;\n}\n", [(1, 5, "z")]),
    ("Q_DECLARE_METATYPE(X)\nvoid q()\n{\n}\n#define M { {\nint w = 1'000;\nvoid r() {}\n", [(2, 4, "q"), (7, 7, "r")]),
    ("/* { */ struct S : public B<decltype(x)> {\n    S() = default;\n    bool operator==(const S &) const { return true; }\n};\n",
     [(3, 3, "operator==")]),
]


def casos():
    maus = 0
    for n, (fonte, esperado) in enumerate(CASOS, 1):
        lido = sorted(funcoes(fonte))
        if lido != sorted(esperado):
            maus += 1
            print("case %d: read %s, expected %s" % (n, lido, esperado))
    print("%d of %d cases as expected" % (len(CASOS) - maus, len(CASOS)))
    return 1 if maus else 0


def main(argv):
    if argv == ["--casos"]:
        return casos()
    limite = 150
    pastas = []
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--limite":
            limite = int(args.pop(0))
        else:
            pastas.append(a)
    if not pastas:
        pastas = [os.path.relpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))]
    longas = []
    for caminho in fontes(pastas):
        with open(caminho, encoding="utf-8", errors="replace") as f:
            texto = f.read()
        for primeira, ultima, funcao in funcoes(texto):
            n = ultima - primeira + 1
            if n > limite:
                longas.append((n, os.path.normpath(caminho), primeira, funcao))
    longas.sort(key=lambda x: (-x[0], x[1], x[2]))
    for n, caminho, primeira, funcao in longas:
        print("%5d %s:%d %s" % (n, caminho, primeira, funcao))
    print("%d function(s) over %d lines" % (len(longas), limite))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
