#pragma once

#include <QString>
#include <QStringList>

// What the serving station of this version does beyond the station network's
// first form, as it declares it in the answer of "capacidades" ("recursos",
// a list of these names). A terminal that needs one of them checks it there:
// a serving station of an earlier version answers "capacidades" as an
// unknown operation and has none of them.
namespace RecursosRede {

// The articles changed since a mark ("artigos_alterados").
inline const QString kArtigosAlterados = QStringLiteral("artigos_alterados");
// A sale or waste record on an open account is refused when the account was
// paid or changed at another station ("conta_versao").
inline const QString kContaVersao = QStringLiteral("conta_versao");
// Drawer openings, movements and closes are written at most once per
// request uid ("pedido_uid").
inline const QString kCaixaPedidoUid = QStringLiteral("caixa_pedido_uid");
// A report of a period that takes a while sends "em_curso" lines on its
// connection while it is worked out.
inline const QString kRelatorioEmCurso = QStringLiteral("relatorio_em_curso");

// Every one of them, in this order: what this version declares and needs.
QStringList todos();

} // namespace RecursosRede
