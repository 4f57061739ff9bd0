#!/usr/bin/env python3
"""Lists the functions of the C++ sources longer than a number of lines.

A function's length counts the lines from the first line of its head (the
return type or the name) to its closing brace, both included; lambdas and
local classes count as part of the function around them. Comments, strings and
character literals are blanked before the braces are matched.

    python3 scripts/funcoes_longas.py [--limite 150] [folder or file ...]   (default: src)

Prints one line per function over the limit ("lines  file:line  name"), the
longest first, then their count.
"""

import argparse
import bisect
import os
import re
import sys

EXTENSOES = ('.cpp', '.h')
CONTROLO = {'if', 'for', 'while', 'switch', 'catch', 'do', 'else', 'return', 'sizeof', 'decltype',
            'alignof', 'static_assert', 'Q_FOREACH', 'foreach', 'noexcept'}


def sem_comentarios_nem_textos(texto):
    """The text with comments, strings and character literals blanked, line breaks kept."""
    r = []
    i, n = 0, len(texto)
    while i < n:
        c = texto[i]
        if texto.startswith('//', i):
            j = texto.find('\n', i)
            j = n if j < 0 else j
            r.append(' ' * (j - i))
            i = j
        elif texto.startswith('/*', i):
            j = texto.find('*/', i + 2)
            j = n if j < 0 else j + 2
            r.append(re.sub(r'[^\n]', ' ', texto[i:j]))
            i = j
        elif c == 'R' and texto.startswith('R"', i) and (i == 0 or not (texto[i - 1].isalnum() or texto[i - 1] == '_')):
            abre = texto.find('(', i + 2)
            marca = ')' + texto[i + 2:abre] + '"'
            j = texto.find(marca, abre)
            j = n if j < 0 else j + len(marca)
            r.append(re.sub(r'[^\n]', ' ', texto[i:j]))
            i = j
        elif c in '"\'':
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and texto[i - 1].isalnum() and i + 1 < n and texto[i + 1].isalnum() \
                    and texto[i - 1].isdigit():
                r.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and texto[j] != c and texto[j] != '\n':
                j += 2 if texto[j] == '\\' else 1
            j = min(j + 1, n)
            r.append(c + ' ' * (j - i - 2) + c if j - i >= 2 else ' ' * (j - i))
            i = j
        else:
            r.append(c)
            i += 1
    return ''.join(r)


def sem_preprocessador(texto):
    linhas = texto.split('\n')
    saida = []
    continua = False
    for l in linhas:
        if continua or l.lstrip().startswith('#'):
            continua = l.rstrip().endswith('\\')
            saida.append('')
        else:
            saida.append(l)
    return '\n'.join(saida)


def cabeca_de_funcao(cabeca):
    """The name when the text before a '{' heads a function definition, else None."""
    c = cabeca.strip()
    if not c or ')' not in c:
        return None
    if re.search(r'\b(class|struct|union|enum|namespace)\b[^()]*$', c):
        return None
    # The head up to the parameter list that closes last before any trailing
    # qualifiers, initialisers or a trailing return type.
    m = re.match(r'(.*?)\(', c, re.S)
    if not m:
        return None
    antes = m.group(1).strip()
    nome = re.findall(r'[~\w:]+(?:\s*operator\s*[^\s(]+)?$', antes)
    if not nome:
        return None
    nome = nome[0].strip()
    ultima = nome.split('::')[-1]
    if ultima in CONTROLO or not ultima or nome.startswith('['):
        return None
    # A variable initialised by a lambda or a call ("x = [...](...) {") is no function.
    if re.search(r'=\s*\[', c) or antes.endswith('='):
        return None
    if re.search(r'[=]\s*$', antes):
        return None
    return nome


def fecho(texto, abre):
    """Index of the brace that closes the one at abre."""
    nivel = 0
    for j in range(abre, len(texto)):
        if texto[j] == '{':
            nivel += 1
        elif texto[j] == '}':
            nivel -= 1
            if nivel == 0:
                return j
    return len(texto) - 1


def inicializador_de_membro(cabeca):
    """True when a '{' after this head opens a member's brace initialiser (": m_a(a), m_b{")."""
    return re.search(r'\)\s*(noexcept\s*)?:(?!:)', cabeca) is not None and re.search(r'[\w>]\s*$', cabeca) is not None \
        and not re.search(r'\b(const|override|final|noexcept|mutable)\s*$', cabeca)


def funcoes(caminho):
    with open(caminho, encoding='utf-8', errors='replace') as f:
        texto = sem_preprocessador(sem_comentarios_nem_textos(f.read()))
    quebras = [j for j, c in enumerate(texto) if c == '\n']
    linha_de = lambda pos: bisect.bisect_left(quebras, pos) + 1
    resultado = []
    pilha = []  # (first line, name) of a function body; None for any other block
    funcoes_abertas = 0
    inicio_cabeca = 0
    saltar_ate = -1
    for m in re.finditer(r'[;{}]', texto):
        i = m.start()
        if i <= saltar_ate:
            continue  # inside a member's brace initialiser
        c = texto[i]
        if c == '{' and not funcoes_abertas:
            cabeca = texto[inicio_cabeca:i]
            if inicializador_de_membro(cabeca):
                saltar_ate = fecho(texto, i)  # the head goes on after it
                continue
            nome = cabeca_de_funcao(cabeca)
            if nome:
                desvio = len(cabeca) - len(cabeca.lstrip())
                pilha.append((linha_de(inicio_cabeca + desvio), nome))
                funcoes_abertas += 1
            else:
                pilha.append(None)
        elif c == '{':
            pilha.append(None)
        elif c == '}' and pilha:
            topo = pilha.pop()
            if topo:
                funcoes_abertas -= 1
                primeira, nome = topo
                resultado.append((linha_de(i) - primeira + 1, primeira, nome))
        if not funcoes_abertas:
            inicio_cabeca = i + 1
    return resultado


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--limite', type=int, default=150)
    p.add_argument('pastas', nargs='*', default=['src'])
    a = p.parse_args()
    longas = []
    caminhos = []
    for pasta in a.pastas:
        if os.path.isfile(pasta):
            caminhos.append(pasta)
        for raiz, _, nomes in os.walk(pasta):
            caminhos += [os.path.join(raiz, nome) for nome in sorted(nomes) if nome.endswith(EXTENSOES)]
    for caminho in caminhos:
        for n, primeira, funcao in funcoes(caminho):
            if n > a.limite:
                longas.append((n, caminho, primeira, funcao))
    longas.sort(key=lambda x: (-x[0], x[1], x[2]))
    for n, caminho, primeira, funcao in longas:
        print(f'{n:5d}  {caminho}:{primeira}  {funcao}')
    print(f'{len(longas)} functions over {a.limite} lines')
    return 0


if __name__ == '__main__':
    sys.exit(main())
