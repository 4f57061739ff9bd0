#include "sala/DbSala.h"

#include "app/Pastas.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

QList<int> db_zonasDeTexto(const QString &texto)
{
    QList<int> r;
    const QStringList partes = texto.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : partes) {
        bool ok = false;
        const int id = p.trimmed().toInt(&ok, 10);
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
    if (bytes.startsWith("RIFF") && bytes.size() >= 12 && bytes.mid(8, 4) == "WEBP")
        return true;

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
    if (!caminho.startsWith(base + QLatin1Char('/')) || caminho.size() <= base.size() + 1)
        return QString();
    return caminho;
}

QVariantMap db_descarregarImagens(const QString &pasta, const QStringList &nomes,
                                  const ObterImagem &obter)
{
    criarPastaPrivada(pasta);

    QStringList distintos;
    QSet<QString> vistos;
    for (const QString &n : nomes) {
        const QString nome = n.trimmed();
        if (nome.isEmpty() || vistos.contains(nome))
            continue;
        vistos.insert(nome);
        distintos << nome;
    }

    int total = 0;
    int existentes = 0;
    QStringList falhas;
    for (const QString &nome : distintos) {
        const QString caminho = db_caminhoImagemSeguro(pasta, nome);
        if (caminho.isEmpty()) {
            falhas << nome;
            continue;
        }
        if (QFile::exists(caminho)) {
            QFile f(caminho);
            if (f.open(QIODevice::ReadOnly) && db_conteudoImagemValido(f.read(256))) {
                ++existentes;
                continue;
            }
            f.close();
            QFile::remove(caminho);
        }
        QByteArray dados;
        if (!obter || !obter(nome, &dados) || dados.isEmpty() || !db_conteudoImagemValido(dados)) {
            falhas << nome;
            continue;
        }
        QSaveFile out(caminho);
        if (!out.open(QIODevice::WriteOnly) || out.write(dados) != dados.size() || !out.commit()) {
            falhas << nome;
            continue;
        }
        ++total;
    }

    QVariantMap r;
    r.insert(QStringLiteral("ok"), true);
    r.insert(QStringLiteral("total"), total);
    r.insert(QStringLiteral("referenciadas"), distintos.size());
    r.insert(QStringLiteral("existentes"), existentes);
    r.insert(QStringLiteral("falhas"), falhas.size());
    QString erro;
    if (!falhas.isEmpty())
        erro = I18n::t(QStringLiteral("sync.erro_imagens_nao_descarregadas"),
                       {{QStringLiteral("n"), falhas.size()}, {QStringLiteral("lista"), falhas.join(QStringLiteral(", "))}});
    QString resumo = distintos.isEmpty()
        ? I18n::t(QStringLiteral("gestao.sync_imagens_nenhuma"))
        : I18n::t(QStringLiteral("gestao.sync_imagens_resumo"),
                  {{QStringLiteral("n"), total}, {QStringLiteral("e"), existentes},
                   {QStringLiteral("ref"), distintos.size()}});
    if (!erro.isEmpty())
        resumo += QLatin1Char('\n') + erro;
    r.insert(QStringLiteral("erro"), erro);
    r.insert(QStringLiteral("resumo"), resumo);
    return r;
}
