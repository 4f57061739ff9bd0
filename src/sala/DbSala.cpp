/*
 * Converts zone-access text to ids and back, recognises picture files by their first bytes, and
 * builds picture paths inside one folder. The download helper drives a DescargaImagens run to its
 * end in a single call, and that class in turn uses the path and content checks defined here.
 */
#include "sala/DbSala.h"

#include "app/Pastas.h"
#include "sala/DescargaImagens.h"

#include <QDir>

QList<int> db_zonasDeTexto(const QString &texto)
{
    QList<int> r;
    const QStringList partes = texto.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : partes) {
        bool ok = false;
        const int id = p.trimmed().toInt(&ok, 10);
        // "4, x,4,0,7" gives 4 and 7: text that is not a number, repeats and ids below 1 are
        // dropped.
        if (ok && id > 0 && !r.contains(id))
            r << id;
    }
    return r;
}

QString db_zonasParaTexto(const QList<int> &zonas)
{
    QStringList partes;
    for (int id : zonas)
        if (id > 0)
            partes << QString::number(id);
    return partes.join(QLatin1Char(','));
}

bool db_conteudoImagemValido(const QByteArray &bytes)
{
    if (bytes.size() < 8)
        return false;
    if (bytes.startsWith("\x89PNG") || bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("GIF8")
        || bytes.startsWith("BM"))
        return true;
    // In a WEBP file "RIFF" is followed by four size bytes, so the format name sits at bytes 8 to
    // 11 and 12 bytes are needed.
    if (bytes.startsWith("RIFF") && bytes.size() >= 12 && bytes.mid(8, 4) == "WEBP")
        return true;

    // SVG is text, so leading white space and letter case are ignored. The first 256 bytes decide,
    // so a file's beginning gets the same answer as its full content.
    QByteArray ini = bytes.left(256);
    auto branco = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    int a = 0;
    int b = ini.size();
    while (a < b && branco(ini.at(a)))
        ++a;
    while (b > a && branco(ini.at(b - 1)))
        --b;
    ini = ini.mid(a, b - a);
    for (char &c : ini)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ini.startsWith("<svg"))
        return true;
    return ini.startsWith("<?xml") && ini.contains("<svg");
}

QString db_pastaImagens()
{
    return pastaDados() + QStringLiteral("/images");
}

QString db_caminhoImagemSeguro(const QString &pasta, const QString &nome)
{
    if (nome.isEmpty() || nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\'))
        || nome == QLatin1String("..") || nome == QLatin1String(".") || nome.contains(QLatin1Char(':'))
        || nome.contains(QChar(0)) || QDir::isAbsolutePath(nome))
        return QString();
    const QString base = QDir::cleanPath(QDir(pasta).absolutePath());
    const QString caminho = QDir::cleanPath(base + QLatin1Char('/') + nome);
    // The slash after base keeps a sibling such as "images2" from passing as "images", and the
    // length test rejects the folder itself.
    if (!caminho.startsWith(base + QLatin1Char('/')) || caminho.size() <= base.size() + 1)
        return QString();
    return caminho;
}

QVariantMap db_descarregarImagens(const QString &pasta, const QStringList &nomes,
                                  const ObterImagem &obter)
{
    DescargaImagens descarga(pasta, nomes, false);
    // Every name given by proximo() is answered once, by recebido() or falhou(), before the next
    // is asked for.
    for (QString nome = descarga.proximo(); !nome.isEmpty(); nome = descarga.proximo()) {
        QByteArray dados;
        if (obter && obter(nome, &dados))
            descarga.recebido(dados);
        else
            descarga.falhou(QString());
    }
    QVariantMap r = descarga.resultado();
    // This run was started without pending names, so the count would be 0.
    r.remove(QStringLiteral("pendentes"));
    r.insert(QStringLiteral("ok"), true);
    // Must go in before the summary, which reads "erro" from the same map.
    r.insert(QStringLiteral("erro"), descarga.erro());
    r.insert(QStringLiteral("resumo"), resumoDescargaImagens(r));
    return r;
}
