#pragma once

// Helpers shared by the export tests: a signing key, an open shop with
// series, an XML tree read back from a file, and the schema validator.

#include "TaxasTeste.h"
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

// The SAF-T (PT) 1.04_01 schema as the Tax Authority publishes it, kept with the tests.
inline QString caminhoEsquema()
{
    return QStringLiteral(TARVELO_FONTE "/tests/export/saft/SAFTPT1.04_01.xsd");
}

// Validates bytes against the schema with python3-xmlschema (XSD 1.1) run by
// /usr/bin/python3. Returns empty on success, else what is wrong: the errors
// found, or which tool is missing and how to install it.
inline QString validarEsquema(const QByteArray &xml)
{
    const QString esquema = caminhoEsquema();
    if (!QFile::exists(esquema))
        return QStringLiteral("esquema em falta: ") + esquema;
    QTemporaryDir dir;
    const QString ficheiro = dir.path() + QStringLiteral("/saft.xml");
    QFile f(ficheiro);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
        return QStringLiteral("não gravou o ficheiro temporário");
    f.close();
    const QString script = QStringLiteral(
        "import sys\n"
        "try:\n"
        "    import xmlschema\n"
        "except ImportError:\n"
        "    print('python3-xmlschema em falta: apt-get install python3-xmlschema')\n"
        "    sys.exit(3)\n"
        "s = xmlschema.XMLSchema11(sys.argv[1])\n"
        "errs = list(s.iter_errors(sys.argv[2]))\n"
        "for e in errs[:8]:\n"
        "    print(e.path, e.reason)\n"
        "sys.exit(1 if errs else 0)\n");
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, esquema, ficheiro});
    if (!p.waitForStarted())
        return python + QStringLiteral(" não arrancou (apt-get install python3 python3-xmlschema): ") + p.errorString();
    // A hang bound: a month's file takes the validator minutes on a loaded machine.
    if (!p.waitForFinished(600000))
        return QStringLiteral("o validador não terminou em 600 s");
    const QString saida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return saida.isEmpty() ? QStringLiteral("o validador terminou com %1").arg(p.exitCode()) : saida;
    return QString();
}

} // namespace saftteste
