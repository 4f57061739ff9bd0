#pragma once

#include "db/Resultado.h"

#include <QString>

class DatabaseManager;

// Whether the operator a write names can still act: an active user, one set
// inactive, or none (deleted, or never there). Read from the users table at
// the moment it is asked.
enum class SituacaoOperador { Ativo, Inativo, Inexistente };

// A failed read is a Falha with the database's text: the caller refuses.
// Asked before every write, on the statement db keeps prepared.
Resultado<SituacaoOperador> situacaoOperador(DatabaseManager &db, int operadorId);
// The refusal of a write by an operator in that situation, naming the field
// and the id; empty for Ativo.
QString recusaSituacaoOperador(SituacaoOperador s, int operadorId);
