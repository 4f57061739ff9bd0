/*
 * Turns a count file on disk into pairs of code and quantity in three stages: the bytes are read
 * under a size cap, decoded to text, then split into lines that are parsed one by one. A helper
 * that refuses returns false and fills a Recusa, which falha turns into the result, so the first
 * refusal ends the reading. The calls share only constant regular expressions, and refusals travel
 * as keys, not as translated text.
 */
#include "stock/LeituraContagem.h"

#include "export/SaftFormatos.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct Recusa {
    QString chave;
    QVariantMap vars;
};

// Starts from a fresh result, so ok stays false and lines parsed before the refusal are not handed
// over.
LeituraContagem falha(const Recusa &recusa)
{
    LeituraContagem r;
    r.chaveErro = recusa.chave;
    r.varsErro = recusa.vars;
    return r;
}

// One decimal unless the size is a whole number of MB: 20971520 bytes give "20", 22544384 give
// "21.5".
QString megas(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) ? 1 : 0);
}

// The file's bytes, or false with the reason in erro.
bool lerBytes(const QString &caminho, QByteArray &bytes, Recusa &erro)
{
    const auto recusar = [&](const QString &chave, const QVariantMap &vars = {}) {
        erro = {chave, vars};
        return false;
    };
    const QVariantMap varsCaminho{{QStringLiteral("caminho"), caminho}};
#ifdef Q_OS_WIN
    const QFileInfo fi(caminho);
    // A path that does not exist passes this test, so that open below reports it with the system's
    // own reason.
    if (fi.exists() && !fi.isFile())
        return recusar(QStringLiteral("inv.erro_nao_ficheiro"), varsCaminho);
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return recusar(QStringLiteral("inv.erro_ficheiro"), {{QStringLiteral("erro"), f.errorString()}});
#else
    // O_NONBLOCK: a FIFO must be refused, not waited on.
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return recusar(QStringLiteral("inv.erro_ficheiro"),
                       {{QStringLiteral("erro"), QString::fromLocal8Bit(std::strerror(errno))}});
    struct stat st {};
    // Checked on the open descriptor, not on the path, so the file that was tested is the one that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return recusar(QStringLiteral("inv.erro_nao_ficheiro"), varsCaminho);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile f;
    // Once open succeeds f owns fd and closes it; when it fails, fd is closed here.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return recusar(QStringLiteral("inv.erro_ficheiro"), {{QStringLiteral("erro"), f.errorString()}});
    }
#endif
    const auto grande = [&](qint64 tamanho) {
        return recusar(QStringLiteral("inv.erro_ficheiro_grande"),
                       {{QStringLiteral("tamanho"), megas(tamanho)}, {QStringLiteral("maximo"), megas(kMaxFicheiroContagem)}});
    };
    if (f.size() > kMaxFicheiroContagem)
        return grande(f.size());
    // In slices, never past the cap: the file may grow while it is read.
    bytes.clear();
    bytes.reserve(f.size());
    // A file of exactly the cap goes round once more to see its end; a longer one stops at most
    // one slice (1 MB) above the cap, which is enough for the check below to refuse it.
    while (bytes.size() <= kMaxFicheiroContagem) {
        const QByteArray bloco = f.read(1 << 20);
        // An empty slice means the end of the file or a failed read; only f.error() tells them
        // apart, and without it a half-read file would pass as a whole one.
        if (bloco.isEmpty()) {
            if (f.error() != QFileDevice::NoError)
                return recusar(QStringLiteral("inv.erro_ficheiro"), {{QStringLiteral("erro"), f.errorString()}});
            break;
        }
        bytes += bloco;
    }
    if (bytes.size() > kMaxFicheiroContagem)
        return grande(bytes.size());
    return true;
}

// The text of the bytes: UTF-8 (a BOM is dropped), else Windows-1252.
bool decodificar(const QByteArray &bytes, QString &texto, QString &codificacao, Recusa &erro)
{
    const auto recusar = [&](const QString &detalhe) {
        erro = {QStringLiteral("inv.erro_codificacao"), {{QStringLiteral("detalhe"), detalhe}}};
        return false;
    };
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return recusar(QStringLiteral("UTF-16"));
    // Also catches UTF-16 without a BOM, whose ASCII characters each carry a zero byte.
    if (bytes.contains('\0'))
        return recusar(QStringLiteral("NUL"));
    QByteArrayView dados(bytes);
    const bool bom = dados.startsWith("\xEF\xBB\xBF");
    if (bom)
        dados = dados.sliced(3);
    // Stateless makes a sequence cut off at the end of the data an error, instead of being held
    // back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    texto = utf8.decode(dados);
    if (!utf8.hasError()) {
        codificacao = QStringLiteral("UTF-8");
        return true;
    }
    // A BOM declares UTF-8, so a bad sequence after it refuses the file; only bytes without one
    // are tried as Windows-1252.
    if (bom)
        return recusar(QStringLiteral("UTF-8"));
    bool ok = false;
    texto = decodificarWindows1252(bytes, &ok);
    if (!ok)
        return recusar(QStringLiteral("Windows-1252"));
    codificacao = QStringLiteral("Windows-1252");
    return true;
}

// One line of a count file: the code and the quantity, or false when either
// cannot be read.
bool lerLinha(const QString &linha, QString &codigo, double &qtd)
{
    // A semicolon or tab wins over the other separators, which leaves the comma free as a decimal
    // sign: "A1;2,5;x" gives the code A1 and 2.5, and what follows the second separator is
    // dropped.
    static const QRegularExpression sepForte(QStringLiteral("[;\\t]"));
    static const QRegularExpression sepTodos(QStringLiteral("[;\\t,]|\\s+"));
    static const QRegularExpression numero(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    QString textoQtd;
    const int i = linha.indexOf(sepForte);
    if (i > 0) {
        codigo = linha.left(i).trimmed();
        textoQtd = linha.mid(i + 1).trimmed();
        const int j = textoQtd.indexOf(sepForte);
        if (j >= 0)
            textoQtd = textoQtd.left(j).trimmed();
    } else {
        // Reached without a semicolon or tab, or when the line begins with a semicolon. Commas and
        // blanks separate here, and the first and last pieces count: "A1 blue 3" gives A1 and 3.
        const QStringList pecas = linha.split(sepTodos, Qt::SkipEmptyParts);
        if (pecas.size() < 2)
            return false;
        codigo = pecas.first();
        textoQtd = pecas.last();
    }
    codigo.remove(QLatin1Char('"'));
    textoQtd.remove(QLatin1Char('"'));
    textoQtd.replace(QLatin1Char(','), QLatin1Char('.'));
    textoQtd = textoQtd.trimmed();
    if (codigo.isEmpty() || !numero.match(textoQtd).hasMatch())
        return false;
    bool ok = false;
    qtd = textoQtd.toDouble(&ok);
    return ok && std::isfinite(qtd);
}

} // namespace

// The bounds are inclusive and negative quantities pass: -100000 is valid, 100000.5 is not.
bool quantidadeContagemValida(double qtd)
{
    return std::isfinite(qtd) && std::fabs(qtd) <= 100000.0;
}

LeituraContagem lerFicheiroContagem(const QString &caminho)
{
    Recusa erro;
    QByteArray bytes;
    if (!lerBytes(caminho, bytes, erro))
        return falha(erro);
    LeituraContagem r;
    QString texto;
    if (!decodificar(bytes, texto, r.codificacao, erro))
        return falha(erro);
    // Frees the raw bytes before the list of lines grows, so that both are not held in memory
    // together.
    bytes.clear();
    bytes.squeeze();

    bool primeira = true;
    qsizetype inicio = 0;
    // n also counts blank lines, so a refusal names the line number an editor shows. With <= a
    // last line without a newline is read; after a final newline it yields one empty line, which
    // is passed over.
    for (int n = 1; inicio <= texto.size(); ++n) {
        qsizetype fim = texto.indexOf(QLatin1Char('\n'), inicio);
        if (fim < 0)
            fim = texto.size();
        // Trimming also drops the carriage return of a Windows line end.
        const QString linha = QStringView(texto).sliced(inicio, fim - inicio).trimmed().toString();
        inicio = fim + 1;
        if (linha.isEmpty())
            continue;
        QString codigo;
        double qtd = 0.0;
        const bool lida = lerLinha(linha, codigo, qtd);
        // Cleared by the first line that is not blank, read or not, so one heading at most is
        // passed over, even below blank lines.
        const bool cabecalho = primeira;
        primeira = false;
        if (!lida) {
            if (cabecalho)
                continue; // a heading line at the top
            return falha({QStringLiteral("inv.erro_linha"), {{QStringLiteral("linha"), n}}});
        }
        if (!quantidadeContagemValida(qtd))
            return falha({QStringLiteral("inv.erro_linha_qtd"),
                          {{QStringLiteral("linha"), n}, {QStringLiteral("maximo"), QStringLiteral("100000")}}});
        // Nothing is merged: a code that appears twice gives two entries.
        r.linhas.append({codigo, qtd});
    }
    // An empty file or one with only a heading also ends here, with ok true and linhas empty.
    r.ok = true;
    return r;
}
