#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantMap>

class DatabaseManager;

namespace I18n {

// Text of a key in the current language, with ":name" placeholders filled.
// A key missing from the current language's table yields the key itself.
QString t(const QString &chave, const QVariantMap &vars = QVariantMap());
QString linguaAtual();
QMap<QString, QString> idiomasDisponiveis();
void carregarIdioma(DatabaseManager *db);
void aplicarIdiomaUtilizador(DatabaseManager *db, int operadorId);
void definirIdiomaGlobal(DatabaseManager *db, const QString &codigo);

const QHash<QString, QString> &tabelaPt();
const QHash<QString, QString> &tabelaEn();
const QHash<QString, QString> &tabelaNl();

} // namespace I18n
