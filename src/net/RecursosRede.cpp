/*
 * Lists the resource names in the fixed order that callers compare against.
 */
#include "net/RecursosRede.h"

QStringList RecursosRede::todos()
{
    return {kArtigosAlterados, kContaVersao, kCaixaPedidoUid, kRelatorioEmCurso};
}
