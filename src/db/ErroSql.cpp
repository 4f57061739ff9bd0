/*
 * Turns SQL failures into text for people. A failure is tested first as a busy file, then as a
 * write the disk refused, and otherwise keeps the driver's words. The recognisers work the other
 * way: they rebuild the translated template and search for it inside a text, so their answer
 * depends on the current language.
 */
#include "db/ErroSql.h"

#include "db/EscritaPropria.h"
#include "db/LigacaoSqlite.h"
#include "i18n/I18n.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>

#include <sqlite3.h>

namespace {

// SQLite's own result codes and texts of a write the disk refused.
bool falhaDeEscrita(const QSqlError &e)
{
    const QString codigo = e.nativeErrorCode();
    const QString texto = e.databaseText();
    return codigo == QLatin1String("13") || codigo == QLatin1String("10")
           || texto.contains(QLatin1String("database or disk is full"))
           || texto.contains(QLatin1String("disk I/O error"));
}

// SQLite's busy and locked results: another connection holds the file.
bool ocupada(const QSqlError &e)
{
    // An extended code such as 517 does not equal 5, so the message text is tested as well.
    const QString codigo = e.nativeErrorCode();
    return codigo == QLatin1String("5") || codigo == QLatin1String("6")
           || e.databaseText().contains(QLatin1String("database is locked"))
           || e.databaseText().contains(QLatin1String("database table is locked"));
}

// Whether texto holds the text of chave in the current language, each of its
// values any run of characters.
bool contemModelo(const QString &chave, const QStringList &valores, const QString &texto)
{
    QVariantMap marcas;
    // Character 1 stands in for each value and marks where the template is cut. The fixed pieces
    // are escaped and joined with .+, so a value needs at least one character and cannot span a
    // line break.
    for (const QString &v : valores)
        marcas.insert(v, QStringLiteral("\x01"));
    const QString modelo = I18n::t(chave, marcas);
    QStringList partes = modelo.split(QChar(1));
    for (QString &p : partes)
        p = QRegularExpression::escape(p);
    return QRegularExpression(partes.join(QStringLiteral(".+"))).match(texto).hasMatch();
}

QString texto(const QSqlError &e, const QString &ficheiroBd)
{
    if (ocupada(e))
        return db_textoBdOcupada();
    // When the disk still has room, as after a plain I/O error, the cause comes back empty and the
    // driver's text is used.
    if (!ficheiroBd.isEmpty() && falhaDeEscrita(e)) {
        const QString causa = db_causaDiscoCheio(QFileInfo(ficheiroBd).absolutePath());
        if (!causa.isEmpty())
            return causa;
    }
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro de base de dados") : t;
}

// The main file of the SQLite connection behind a statement.
QString ficheiroDe(const QSqlQuery &q)
{
    // A query gives its driver but not its database name, so the path comes from the SQLite
    // handle. Without a handle or a name it is empty, and texto skips the disk check.
    sqlite3 *bd = db_ligacaoSqlite(q.driver());
    const char *nome = bd ? sqlite3_db_filename(bd, "main") : nullptr;
    return nome ? QString::fromUtf8(nome) : QString();
}

} // namespace

QString textoErroSql(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    return texto(e, falhaDeEscrita(e) ? ficheiroDe(q) : QString());
}

QString textoErroSql(const QSqlDatabase &db)
{
    return texto(db.lastError(), db.databaseName());
}

QString db_erroGravar(const QString &causa)
{
    return I18n::t(QStringLiteral("erro.gravar"), {{QStringLiteral("erro"), causa}});
}

QString db_causaDiscoCheio(const QString &pasta, qint64 precisa)
{
    constexpr qint64 kMinimoLivre = 1024 * 1024;
    const QStorageInfo disco(pasta);
    // With precisa at 0 the floor is 1 MB: 1048576 free bytes give an empty text, 1048575 give the
    // full-disk text, which then reads 0 MB because the division drops the remainder.
    if (!disco.isValid() || !disco.isReady() || disco.bytesAvailable() >= qMax(precisa, kMinimoLivre))
        return QString();
    return I18n::t(QStringLiteral("ficheiro.causa_disco_cheio"),
                   {{QStringLiteral("pasta"), QDir::toNativeSeparators(pasta)},
                    {QStringLiteral("livres"), QString::number(disco.bytesAvailable() / (1024 * 1024))}});
}

bool db_eTextoDiscoCheio(const QString &texto)
{
    return contemModelo(QStringLiteral("ficheiro.causa_disco_cheio"), {QStringLiteral("pasta"), QStringLiteral("livres")},
                        texto);
}

QString db_textoBdOcupada()
{
    return I18n::t(QStringLiteral("erro.bd_ocupada"), {{QStringLiteral("quem"), EscritaPropria::ocupante()}});
}

bool db_eTextoBdOcupada(const QString &texto)
{
    return contemModelo(QStringLiteral("erro.bd_ocupada"), {QStringLiteral("quem")}, texto);
}
