#pragma once

class DatabaseManager;

// What a process ended by morrer() returns.
inline constexpr int kCodigoMorteNoSql = 86;

// For a child process that must end as a crash would, at an exact step of a
// write: the SQL function morrer() on db's shop connection ends the process
// at once (kCodigoMorteNoSql), with no commit, no rollback and no destructor.
// A trigger calls it at the step (CREATE TEMP TRIGGER ... SELECT morrer()).
[[nodiscard]] bool instalarMorteNoSql(DatabaseManager &db);
