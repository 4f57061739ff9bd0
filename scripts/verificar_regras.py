#!/usr/bin/env python3
"""Checks of the source tree that a compiler does not make.

  - colours in src/ui come by name from CoresTema.h: no hex literal elsewhere;
  - every write of DatabaseManager that reports success is [[nodiscard]];
  - SQL error texts come through textoErroSql (never lastError().text());
  - one wait-cursor helper (src/ui/CursorEspera.h): no second class that sets
    and restores the override cursor;
  - a text shown through the shared boxes (I18n::avisar, I18n::informar) is
    not shown elsewhere by calling QMessageBox directly;
  - every picture in docs/screens is made by a row of the screen list
    (tests/ui/tst_ecras.cpp): name.png at 1366 x 768, name_1920.png at
    1920 x 1080;
  - every request to an outside peer goes by the one road
    (src/http/PedidoExterno.cpp): no other file uses a network access manager;
  - work leaves the window's thread one way (src/app/EmFundo.cpp): no other
    file of src starts a thread or hands work to a pool;
  - the support headers of tests and benches (tests/support, bench/support)
    declare DatabaseManager instead of including its header, so a change to
    it rebuilds only the files that call it.

Usage: verificar_regras.py [source folder]. Prints one line per fault
(file:line: rule) and exits with 1 when there is any. With --casos it runs
its own cases (a bad and a good example of each rule) instead.
"""

import os
import re
import sys

COR_HEX = re.compile(r"#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3,4})\b|\bQColor(?:\s+\w+)?\s*[({]\s*0x[0-9A-Fa-f]+")
ERRO_CRU = re.compile(r"lastError\(\)\s*\.\s*text\(\)")

# Names of the writes: a verb of the name, at its start or after a prefix
# such as "gestao" or "caixa" (camel case).
VERBOS_ESCRITA = (
    "abrir", "acertar", "adicionar", "agendar", "alterar", "anular", "apagar", "aplicar", "arquivar",
    "associar", "atribuir", "atualizar", "autorizar", "bloquear", "cancelar", "confirmar", "consumir",
    "copiar", "corrigir", "criar", "definir", "desbloquear", "descarregar", "desativar", "dividir",
    "eliminar", "emitir", "encerrar", "enviar", "fechar", "finalizar", "fundir", "gerar", "gravar",
    "guardar", "importar", "iniciar", "inserir", "juntar", "lancar", "ligar", "libertar", "limpar", "liquidar",
    "marcar", "mover", "movimento", "puxar", "reabrir", "receber", "registar", "remover", "renovar",
    "repor", "reservar", "reset", "restaurar", "ressincronizar", "salvar", "substituir", "suspender",
    "transferir", "trocar", "vender",
)
PALAVRA = re.compile(r"[a-z]+|[A-Z][a-z]*")

TIPOS_VERIFICADOS = re.compile(r"^(bool|int|qint64|qlonglong|QVariantMap|\w*Resultado\w*|Escrita\w*)$")


def ficheiros(raiz, pasta, extensoes):
    for base, _, nomes in os.walk(os.path.join(raiz, pasta)):
        for nome in sorted(nomes):
            if nome.endswith(extensoes):
                yield os.path.join(base, nome)


def linhas(caminho):
    with open(caminho, encoding="utf-8", errors="replace") as f:
        return f.read().split("\n")


def sem_comentario(linha):
    # Enough for this tree: "//" inside a string literal is not used on lines
    # that also hold a colour.
    i = linha.find("//")
    return linha if i < 0 else linha[:i]


def cores(raiz):
    for caminho in ficheiros(raiz, "src/ui", (".cpp", ".h")):
        if os.path.basename(caminho) == "CoresTema.h":
            continue
        for n, linha in enumerate(linhas(caminho), 1):
            if linha.lstrip().startswith("#"):
                continue
            for m in COR_HEX.finditer(linha):
                yield caminho, n, "colour %s: use a name from src/ui/CoresTema.h" % m.group(0)


def erros_crus(raiz):
    for caminho in ficheiros(raiz, "src", (".cpp", ".h")):
        if caminho.endswith(os.path.join("db", "ErroSql.cpp")):
            continue
        for n, linha in enumerate(linhas(caminho), 1):
            if ERRO_CRU.search(sem_comentario(linha)):
                yield caminho, n, "raw lastError().text(): use textoErroSql"


def e_escrita(nome):
    palavras = [p.lower() for p in PALAVRA.findall(nome)]
    # the verb may follow one or two words of prefix (gestaoSalvar, atGravar, contaAbrirOu...)
    return any(p in VERBOS_ESCRITA for p in palavras[:3])


def declaracoes(texto):
    """(line, declaration) of each member declaration in the class body,
    comments removed and lines joined."""
    sem_blocos = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), texto, flags=re.S)
    atual, inicio, profundidade = [], 0, 0
    for n, linha in enumerate(sem_blocos.split("\n"), 1):
        codigo = sem_comentario(linha).strip()
        if not codigo or codigo.startswith("#"):
            continue
        if profundidade == 0 and not atual:
            inicio = n
        if profundidade == 0:
            atual.append(codigo)
        profundidade += codigo.count("{") - codigo.count("}")
        if profundidade <= 0:
            profundidade = 0
            juntos = " ".join(atual)
            if juntos.endswith((";", "}")) or juntos.endswith(":"):
                yield inicio, juntos
                atual = []


def sem_nodiscard(raiz):
    caminho = os.path.join(raiz, "src", "db", "DatabaseManager.h")
    texto = "\n".join(linhas(caminho))
    m = re.search(r"class DatabaseManager\b[^;{]*\{", texto)
    if not m:
        yield caminho, 1, "class DatabaseManager not found"
        return
    deslocamento = texto.count("\n", 0, m.end())
    corpo = texto[m.end():]
    for n, decl in declaracoes(corpo):
        d = re.sub(r"\bQ_INVOKABLE\b|\bvirtual\b|\bstatic\b|\binline\b", " ", decl)
        tem = "[[nodiscard]]" in d
        d = d.replace("[[nodiscard]]", " ")
        f = re.match(r"\s*([\w:<>]+)\s+(\w+)\s*\(", d)
        if not f or tem:
            continue
        tipo, nome = f.group(1), f.group(2)
        fecho = d.rfind(")")
        constante = re.match(r"\)\s*const\b", d[fecho:]) is not None
        if TIPOS_VERIFICADOS.match(tipo) and not constante and e_escrita(nome):
            yield caminho, deslocamento + n, "write %s returns %s without [[nodiscard]]" % (nome, tipo)


# ---- one way of doing common things: the wait cursor and the shared boxes ----

CURSOR_ESPERA = "src/ui/CursorEspera.h"
CLASSE = re.compile(r"\b(?:class|struct)\s+(\w+)[^;{()]*\{")
CONSTRUTOR_FORA = re.compile(r"\b(\w+)::\1\s*\(")
CAIXA_PARTILHADA = re.compile(r"\bI18n::(?:avisar|informar)\s*\(")
CAIXA_DIRETA = re.compile(r"\bQMessageBox::(?:information|warning|critical|question)\s*\(|"
                          r"\bnew\s+QMessageBox\s*\(|\bQMessageBox\s+\w+\s*[({]")
CHAVE = re.compile(r'"([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)+)"')


def sem_comentarios(texto):
    """The text with comments blanked (line breaks kept), string literals intact."""
    saida, i, n = [], 0, len(texto)
    while i < n:
        c = texto[i]
        if c in "\"'":
            j = i + 1
            while j < n and texto[j] != c and texto[j] != "\n":
                j += 2 if texto[j] == "\\" else 1
            saida.append(texto[i:j + 1])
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


def fecho(texto, inicio):
    """Index just after the bracket that closes the one at inicio; strings skipped."""
    abre = texto[inicio]
    fecha = {"(": ")", "{": "}"}[abre]
    profundidade, i = 0, inicio
    while i < len(texto):
        c = texto[i]
        if c in "\"'":
            j = i + 1
            while j < len(texto) and texto[j] != c:
                j += 2 if texto[j] == "\\" else 1
            i = j + 1
            continue
        if c == abre:
            profundidade += 1
        elif c == fecha:
            profundidade -= 1
            if profundidade == 0:
                return i + 1
        i += 1
    return len(texto)


def argumentos(texto, abre):
    """The top-level arguments of the call whose "(" is at abre."""
    fim = fecho(texto, abre)
    args, atual, profundidade, i = [], [], 0, abre + 1
    while i < fim - 1:
        c = texto[i]
        if c in "\"'":
            j = i + 1
            while j < fim and texto[j] != c:
                j += 2 if texto[j] == "\\" else 1
            atual.append(texto[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            profundidade += 1
        elif c in ")]}":
            profundidade -= 1
        if c == "," and profundidade == 0:
            args.append("".join(atual))
            atual = []
        else:
            atual.append(c)
        i += 1
    args.append("".join(atual))
    return args


def fontes(raiz):
    for caminho in ficheiros(raiz, "src", (".cpp", ".h")):
        rel = os.path.relpath(caminho, raiz).replace(os.sep, "/")
        yield caminho, rel, sem_comentarios("\n".join(linhas(caminho)))


def cursores_espera(raiz):
    for caminho, rel, texto in fontes(raiz):
        if rel == CURSOR_ESPERA:
            continue
        for m in CLASSE.finditer(texto):
            nome = m.group(1)
            corpo = texto[m.end() - 1:fecho(texto, m.end() - 1)]
            if "setOverrideCursor" in corpo and "restoreOverrideCursor" in corpo and "~" + nome in corpo:
                yield caminho, texto.count("\n", 0, m.start()) + 1, \
                    "second wait-cursor helper %s: use CursorEspera (src/ui/CursorEspera.h)" % nome
        for m in CONSTRUTOR_FORA.finditer(texto):
            abre = texto.find("{", m.end())
            corpo = texto[abre:fecho(texto, abre)] if abre >= 0 else ""
            if "setOverrideCursor" in corpo and ";" not in texto[m.end():abre]:
                yield caminho, texto.count("\n", 0, m.start()) + 1, \
                    "second wait-cursor helper %s: use CursorEspera (src/ui/CursorEspera.h)" % m.group(1)


def chaves_do_texto(texto, m):
    """Translation keys in the text argument (the third) of the call or construction at m."""
    abre = texto.find("(", m.start()) if texto[m.end() - 1] != "{" else m.end() - 1
    args = argumentos(texto, abre)
    return set(CHAVE.findall(args[2])) if len(args) > 2 else set()


def caixas_diretas(raiz):
    todos = list(fontes(raiz))
    partilhadas = set()
    for _, _, texto in todos:
        for m in CAIXA_PARTILHADA.finditer(texto):
            partilhadas |= chaves_do_texto(texto, m)
    for caminho, _, texto in todos:
        for m in CAIXA_DIRETA.finditer(texto):
            for chave in sorted(chaves_do_texto(texto, m) & partilhadas):
                yield caminho, texto.count("\n", 0, m.start()) + 1, \
                    "direct QMessageBox for shared text %s: use I18n::avisar or I18n::informar" % chave


# A row of the screen list: {QStringLiteral("name"), [](Percurso &p) ...
LINHA_ECRA = re.compile(r'\{QStringLiteral\("([a-z0-9_]+)"\),\s*\[\]\(Percurso &p\)')
LISTA_ECRAS = "tests/ui/tst_ecras.cpp"
PASTA_ECRAS = "docs/screens"


def pinturas_orfas(raiz):
    pasta = os.path.join(raiz, PASTA_ECRAS)
    if not os.path.isdir(pasta):
        return
    lista = os.path.join(raiz, LISTA_ECRAS)
    nomes = set(LINHA_ECRA.findall("\n".join(linhas(lista)))) if os.path.isfile(lista) else set()
    for nome in sorted(os.listdir(pasta)):
        base = nome[:-len(".png")] if nome.endswith(".png") else None
        if base is not None and base.endswith("_1920"):
            base = base[:-len("_1920")]
        if base not in nomes:
            yield os.path.join(pasta, nome), 1, "picture that no row of %s makes" % LISTA_ECRAS


ESTRADA = "src/http/PedidoExterno.cpp"
GESTOR_REDE = re.compile(r"\bQNetworkAccessManager\b")


def pedidos_fora_da_estrada(raiz):
    for caminho, rel, texto in fontes(raiz):
        if rel == ESTRADA:
            continue
        for m in GESTOR_REDE.finditer(texto):
            yield caminho, texto.count("\n", 0, m.start()) + 1, \
                "QNetworkAccessManager outside the road: send with pedirExterno (src/http/PedidoExterno.h)"


AJUDANTE_FUNDO = "src/app/EmFundo.cpp"
FIO_PROPRIO = re.compile(r"\bQThread::create\b|\bnew\s+QThread\b|\bstd::j?thread\b|\bstd::async\b|"
                         r"\bQtConcurrent::|\bmoveToThread\s*\(|\bQThreadPool::globalInstance\b|"
                         r"\bQFutureWatcher\b|\bQRunnable\b")


def fios_fora_do_ajudante(raiz):
    for caminho, rel, texto in fontes(raiz):
        if rel == AJUDANTE_FUNDO:
            continue
        for m in FIO_PROPRIO.finditer(texto):
            yield caminho, texto.count("\n", 0, m.start()) + 1, \
                "%s: work leaves the window's thread through EmFundo (src/app/EmFundo.h)" % m.group(0)


PASTAS_APOIO = ("tests/support", "bench/support")
INCLUI_BD = re.compile(r'^\s*#\s*include\s*[<"]db/DatabaseManager\.h[>"]', re.M)


def apoio_inclui_bd(raiz):
    for pasta in PASTAS_APOIO:
        for caminho in ficheiros(raiz, pasta, (".h",)):
            texto = "\n".join(linhas(caminho))
            for m in INCLUI_BD.finditer(texto):
                yield caminho, texto.count("\n", 0, m.start()) + 1, \
                    "support header includes db/DatabaseManager.h: declare the class (class DatabaseManager;)"


# Areas of src (its first folders) whose files include each other's headers.
# Each pair is a loop a newcomer must understand whole; these are the ones that
# stand today, and a new one is a fault.
PARES_CONHECIDOS = {
    ("app", "fiscal"), ("app", "sala"), ("clientes", "fiscal"), ("comanda", "db"),
    ("db", "fiscal"), ("db", "i18n"), ("db", "operadores"), ("fiscal", "guias"), ("fiscal", "pagamento"),
    ("guias", "stock"),
}
INCLUSAO = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def pares_de_areas(raiz):
    """Sorted pairs (a, b), a < b, of areas of src that include each other."""
    src = os.path.join(raiz, "src")
    arestas = set()
    for caminho in ficheiros(raiz, "src", (".h", ".cpp")):
        area = os.path.relpath(caminho, src).split(os.sep)[0]
        for m in INCLUSAO.finditer("\n".join(linhas(caminho))):
            alvo = m.group(1)
            if os.path.isfile(os.path.join(src, alvo)) and alvo.split("/")[0] != area:
                arestas.add((area, alvo.split("/")[0]))
    return sorted({tuple(sorted(a)) for a in arestas if (a[1], a[0]) in arestas})


def areas_em_laco(raiz):
    for a, b in pares_de_areas(raiz):
        if (a, b) not in PARES_CONHECIDOS:
            yield os.path.join(raiz, "src", a), 1, \
                "src/%s and src/%s now include each other: move what both need below them (src/db)" % (a, b)


def faltas_em(raiz):
    faltas = []
    for verificacao in (cores, sem_nodiscard, erros_crus, cursores_espera, caixas_diretas, pinturas_orfas,
                        pedidos_fora_da_estrada, fios_fora_do_ajudante, apoio_inclui_bd, areas_em_laco):
        faltas.extend(verificacao(raiz))
    return faltas


# (file, text, faults expected[, other files]): a small tree per case, for --casos.
CABECALHO = """#pragma once
class DatabaseManager : public QObject {
    Q_OBJECT
public:
%s
};
"""
CASOS = [
    ("src/ui/Ecra.cpp", 'w->setStyleSheet("color: #374151; background: #FFF;");', 2),
    ("src/ui/Ecra.cpp", 'QColor c(QStringLiteral("#0f346080"));', 1),
    ("src/ui/Ecra.cpp", "QColor c(0x374151);\nQColor d = QColor{0xff0000};", 2),
    ("src/ui/Ecra.cpp", '#include "ui/CoresTema.h"\nw->setStyleSheet("color: " COR_CINZA_700 ";");', 0),
    ("src/ui/CoresTema.h", '#define COR_CINZA_700 "#374151"', 0),
    ("src/db/Outro.cpp", 'const char *c = "#374151";', 0),
    ("src/db/DatabaseManager.h", CABECALHO % "    bool clienteGravar(const Cliente &c, QString &erro);", 1),
    ("src/db/DatabaseManager.h", CABECALHO % "    Q_INVOKABLE QVariantMap compraGravarQml(const QVariantMap &dados,\n"
                                              "                                            int operador_id);", 1),
    ("src/db/DatabaseManager.h", CABECALHO % "    ResultadoRecibo registarRecibo(int a);\n    int gestaoApagarZona(int id);", 2),
    ("src/db/DatabaseManager.h", CABECALHO % "    [[nodiscard]] bool clienteGravar(const Cliente &c);\n"
                                              "    [[nodiscard]]\n    Q_INVOKABLE QVariantMap compraGravarQml(const QVariantMap &d,\n"
                                              "                                            int o);", 0),
    ("src/db/DatabaseManager.h", CABECALHO % "    bool clienteObter(const QString &nif, Cliente &out);\n"
                                              "    bool gravarAtivo() const;\n    void auditoriaGravar(int x);\n"
                                              "    // bool clienteGravar(int x);", 0),
    ("src/sala/Contas.cpp", "erro = q.lastError().text();\nerro = m_db.lastError() . text();", 2),
    ("src/sala/Contas.cpp", "erro = textoErroSql(q); // not lastError().text()", 0),
    ("src/db/ErroSql.cpp", "return e.text(); // lastError().text()", 0),
    ("src/ui/Ecra.cpp", "struct Espera {\n    Espera() { QApplication::setOverrideCursor(Qt::WaitCursor); }\n"
                        "    ~Espera() { QApplication::restoreOverrideCursor(); }\n};", 1),
    ("src/ui/Ecra.h", "class Espera {\npublic:\n    Espera();\n    ~Espera();\n};\n"
                      "Espera::Espera() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }", 1),
    ("src/ui/CursorEspera.h", "class CursorEspera {\n    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }\n"
                              "    ~CursorEspera() { QApplication::restoreOverrideCursor(); }\n};", 0),
    ("src/ui/Ecra.cpp", "class Ecra : public QWidget {\n    void f() { QApplication::setOverrideCursor(Qt::WaitCursor);\n"
                        "        g();\n        QApplication::restoreOverrideCursor(); }\n};", 0),
    ("src/ui/Ecra.cpp", 'I18n::informar(this, t("a.titulo"), t("a.nao_configurado"));\n'
                        'QMessageBox::information(this, t("a.titulo"),\n    t("a.nao_configurado"));\n'
                        'QMessageBox caixa(QMessageBox::Warning, titulo, I18n::t(QStringLiteral("a.nao_configurado")), x);', 2),
    ("src/ui/Ecra.cpp", 'I18n::avisar(this, I18n::t("comum.erro"), f(a, "b.c"));\n'
                        'QMessageBox::warning(this, I18n::t("comum.erro"), erro); // I18n::avisar(p, t, "a.b")\n'
                        'QMessageBox::information(this, t("x, y"), t("a.outro"));', 0),
    ("src/sync/Cliente.cpp", "#include <QNetworkAccessManager>\nauto *r = new QNetworkAccessManager(this);", 2),
    ("src/sync/Cliente.cpp", "// not a QNetworkAccessManager of its own\npedirExterno(this, p, regras, fim);", 0),
    (ESTRADA, "#include <QNetworkAccessManager>\nauto *rede = new QNetworkAccessManager(dono);", 0),
    ("src/devices/A.cpp", "std::thread([] {}).detach();\nQThread *f = QThread::create([] {});\n"
                          "c->moveToThread(f);\nQThreadPool::globalInstance()->start([] {});", 4),
    ("src/devices/A.cpp", "// not std::thread\nEmFundo::lancar(nullptr, EmFundo::semBd(), f, {});\n"
                          "QThread::msleep(5);", 0),
    (AJUDANTE_FUNDO, "QThreadPool *f = new QThreadPool;\nf->start([] {});", 0),
    ("tests/support/Apoio.h", '#pragma once\n#include "db/DatabaseManager.h"', 1),
    ("src/export/A.h", '#pragma once\n#include "at/B.h"', 1, {"src/at/B.h": '#include "export/A.h"'}),
    ("src/fiscal/A.h", '#pragma once\n#include "db/B.h"', 0, {"src/db/B.h": '#include "fiscal/A.h"'}),
    ("bench/support/Apoio.h", '#pragma once\nclass DatabaseManager;\n// not #include "db/DatabaseManager.h"', 0),
    ("tests/support/Apoio.cpp", '#include "db/DatabaseManager.h"', 0),
    (LISTA_ECRAS, '{QStringLiteral("login"), [](Percurso &p) { p.fotografar(QStringLiteral("login")); }},', 0,
     {PASTA_ECRAS + "/login.png": "", PASTA_ECRAS + "/login_1920.png": ""}),
    (LISTA_ECRAS, '{QStringLiteral("login"), [](Percurso &p) { p.fotografar(QStringLiteral("outra")); }},', 3,
     {PASTA_ECRAS + "/outra.png": "", PASTA_ECRAS + "/outra_1920.png": "", PASTA_ECRAS + "/login.jpg": ""}),
]


def casos():
    import tempfile
    maus = 0
    for n, (caminho, texto, esperado, *outros) in enumerate(CASOS, 1):
        with tempfile.TemporaryDirectory() as raiz:
            for outro, conteudo in (outros[0] if outros else {}).items():
                os.makedirs(os.path.dirname(os.path.join(raiz, outro)), exist_ok=True)
                with open(os.path.join(raiz, outro), "w") as f:
                    f.write(conteudo)
            os.makedirs(os.path.join(raiz, "src", "db"), exist_ok=True)
            if not caminho.endswith("DatabaseManager.h"):
                with open(os.path.join(raiz, "src", "db", "DatabaseManager.h"), "w") as f:
                    f.write(CABECALHO % "")
            destino = os.path.join(raiz, caminho)
            os.makedirs(os.path.dirname(destino), exist_ok=True)
            with open(destino, "w") as f:
                f.write(texto + "\n")
            achadas = faltas_em(raiz)
            if len(achadas) != esperado:
                maus += 1
                print("case %d (%s): %d fault(s), expected %d: %s" % (n, caminho, len(achadas), esperado,
                                                                    [a[2] for a in achadas]))
    print("%d of %d cases as expected" % (len(CASOS) - maus, len(CASOS)))
    return 1 if maus else 0


def main():
    if sys.argv[1:] == ["--casos"]:
        return casos()
    if sys.argv[1:] == ["--pares"]:
        pares = pares_de_areas(os.path.join(os.path.dirname(__file__), ".."))
        print("%d pairs of areas include each other: %s" % (len(pares), ", ".join("%s-%s" % p for p in pares)))
        return 0
    raiz = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faltas = faltas_em(raiz)
    for caminho, n, texto in faltas:
        print("%s:%d: %s" % (os.path.relpath(caminho, raiz), n, texto))
    if faltas:
        print("%d rule fault(s)" % len(faltas), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
