#pragma once

// Helpers shared by the export tests: a signing key, an open shop with
// series, an XML tree read back from a file, and the schema validator.

#include "TestSupport.h"

#include "db/DatabaseManager.h"
#include "fiscal/AppFiscal.h"
#include "fiscal/FiscalManager.h"

#include <QDate>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace saftteste {

// One element of a parsed file.
struct No {
    QString nome;
    QString texto;
    QList<No> filhos;
    const No *filho(const QString &n) const
    {
        for (const No &f : filhos)
            if (f.nome == n)
                return &f;
        return nullptr;
    }
    QString txt(const QString &n) const
    {
        const No *f = filho(n);
        return f ? f->texto : QString();
    }
    QList<const No *> todos(const QString &n) const
    {
        QList<const No *> r;
        for (const No &f : filhos)
            if (f.nome == n)
                r << &f;
        return r;
    }
};

// Parses Windows-1252 bytes; erro gets the parser's message.
inline bool lerXml(const QByteArray &bytes, No &raiz, QString &erro)
{
    QXmlStreamReader r(bytes);
    QList<No *> pilha;
    raiz = No();
    bool temRaiz = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            No *pai = pilha.isEmpty() ? nullptr : pilha.last();
            if (!pai) {
                raiz.nome = r.name().toString();
                pilha << &raiz;
                temRaiz = true;
            } else {
                pai->filhos.append(No{r.name().toString(), QString(), {}});
                pilha << &pai->filhos.last();
            }
        } else if (r.isCharacters() && !pilha.isEmpty()) {
            pilha.last()->texto += r.text().toString();
        } else if (r.isEndElement()) {
            pilha.removeLast();
        }
    }
    if (r.hasError())
        erro = r.errorString();
    return !r.hasError() && temRaiz;
}

inline bool gravarPem(EVP_PKEY *k, const QString &caminho)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    QFile f(caminho);
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(dados, n) == n;
    f.close();
    BIO_free(bio);
    return ok && QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner);
}

// A 1024-bit signing key for this process; kept until exit.
inline bool criarChave()
{
    static QTemporaryDir dir;
    static bool feito = false;
    if (feito)
        return true;
    EVP_PKEY *k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(1024));
    if (!k || !dir.isValid())
        return false;
    const QString caminho = dir.path() + QStringLiteral("/chave.pem");
    const bool ok = gravarPem(k, caminho);
    EVP_PKEY_free(k);
    if (!ok)
        return false;
    qputenv(FiscalManager::VAR_CHAVE_ASSINATURA, caminho.toLocal8Bit());
    feito = FiscalManager::assinaturaDisponivel();
    return feito;
}

// Active series for this station's document types, for the year of ano.
inline bool abrirSeries(BdTeste &t, int ano)
{
    DatabaseManager &db = t.db();
    AppFiscal::carregar(&db);
    const int posto = db.postoAtual();
    const QString serie = db.serieAtual(posto);
    for (const auto &tipo : {std::pair{1, "FS"}, {2, "FR"}, {3, "FT"}, {4, "NC"}, {10, "CM"}}) {
        QSqlQuery q(db.ligacao());
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO series_at (tipo_doc, doc_type, doc_serie, posto, "
                                 "cod_validacao, ano, ativa) VALUES (?, ?, ?, ?, ?, ?, 1)"));
        q.addBindValue(tipo.first);
        q.addBindValue(QString::fromLatin1(tipo.second));
        q.addBindValue(serie);
        q.addBindValue(posto);
        q.addBindValue(QStringLiteral("COD%1X%2Z9").arg(QLatin1String(tipo.second)).arg(posto));
        q.addBindValue(ano);
        if (!q.exec())
            return false;
    }
    return true;
}

// Beside the clone in CI; two levels up from a developer's worktree.
inline QString caminhoEsquema()
{
    const QString ci = QStringLiteral(TARVELO_FONTE) + QStringLiteral("/../shared/refs/SAFTPT1.04_01.xsd");
    const QString arvore = QStringLiteral(TARVELO_FONTE) + QStringLiteral("/../../shared/refs/SAFTPT1.04_01.xsd");
    return QFile::exists(ci) || !QFile::exists(arvore) ? ci : arvore;
}

// Validates bytes against the official schema with python3-xmlschema (XSD 1.1).
// Returns empty on success, "SKIP:..." when the tools are missing outside CI.
inline QString validarEsquema(const QByteArray &xml)
{
    const QString esquema = caminhoEsquema();
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    if (!QFile::exists(esquema))
        return (ci ? QString() : QStringLiteral("SKIP:")) + QStringLiteral("esquema em falta: ") + esquema;
    QTemporaryDir dir;
    const QString ficheiro = dir.path() + QStringLiteral("/saft.xml");
    QFile f(ficheiro);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
        return QStringLiteral("não gravou o ficheiro temporário");
    f.close();
    const QString script = QStringLiteral(
        "import sys, xmlschema\n"
        "s = xmlschema.XMLSchema11(sys.argv[1])\n"
        "errs = list(s.iter_errors(sys.argv[2]))\n"
        "for e in errs[:8]:\n"
        "    print(e.path, e.reason)\n"
        "sys.exit(1 if errs else 0)\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, esquema, ficheiro});
    if (!p.waitForFinished(120000))
        return QStringLiteral("validador não terminou");
    if (p.exitCode() != 0) {
        const QString saida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        if (!ci && saida.contains(QLatin1String("No module named")))
            return QStringLiteral("SKIP:python3-xmlschema em falta");
        return saida;
    }
    return QString();
}

} // namespace saftteste
