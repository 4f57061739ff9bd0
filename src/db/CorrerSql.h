#pragma once

#include "db/Resultado.h"

#include <QString>
#include <QVariantList>

class QSqlQuery;

// Prepares and runs sql with its values bound in order; on failure erro holds
// the database's text (never empty).
[[nodiscard]] bool correrSql(QSqlQuery &q, const QString &sql, const QVariantList &valores, QString &erro);

// Runs a delete (or an update that marks a row deleted) the operator asked
// for: done when it changed a row. Refused when it changed none, saying so
// ("erro.eliminado_entretanto": another station or a pull removed the row
// meanwhile); when the statement fails, the database's text.
Feito db_eliminarLinha(QSqlQuery &q, const QString &sql, const QVariantList &valores);

// Runs the update of an existing row the operator saves, the same way: done
// when it matched a row, else refused with "erro.eliminado_entretanto".
Feito db_atualizarLinha(QSqlQuery &q, const QString &sql, const QVariantList &valores);

// The save of a management page's row: for id < 1 inserir runs with valores
// and a new uid; else atualizar runs with valores and id, refused as
// db_atualizarLinha when the row is gone.
Feito db_gravarLinha(QSqlQuery &q, int id, const QString &inserir, const QString &atualizar,
                     QVariantList valores);

// What a screen shows for a delete that was refused: that it was gone
// meanwhile when so, else the screen's own text of chaveDoEcra.
QString db_textoEliminacaoRecusada(const Feito &f, const QString &chaveDoEcra);
