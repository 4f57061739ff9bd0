#pragma once

#include <QString>

class DatabaseManager;

// A drawer close whose slip could not be made (the session's times or its
// takings could not be read): what the close itself gave, kept in this
// station's settings ("caixa_talao_fecho_pendente") until the slip is shown,
// so the drawer screen can make it once the reads work again.
struct TalaoFechoPendente {
    int sessaoId = 0;
    QString abertaPor;
    QString fechadaPor;
    double saldoEsperado = 0.0;
    bool comContagem = false;
    double saldoContado = 0.0;
    double diferenca = 0.0;
    // A terminal's close that got no answer: whether it was recorded, and
    // the amounts above, are read from the serving station's row first.
    bool porConfirmar = false;

    // The one kept; sessaoId 0 when none.
    static TalaoFechoPendente lerGuardado(DatabaseManager &db);
    [[nodiscard]] bool guardar(DatabaseManager &db) const;
    [[nodiscard]] static bool esquecer(DatabaseManager &db);
};
