#pragma once

#include "sync/FonteNovaSerie.h"

#include <QList>

class DatabaseManager;

// The proposal of a new series from this station's data, with the back
// office's current revision and used revisions when sincronizado (the
// higher current revision counts, the used ones of both sides are skipped).
QVariantMap propostaNovaSerie(DatabaseManager *db, bool sincronizado, int revisaoCentral = 0,
                              const QList<int> &usadasCentral = {});

// The new series chosen from this station's data only.
class FonteNovaSerieLocal : public FonteNovaSerie {
public:
    explicit FonteNovaSerieLocal(DatabaseManager *db) : m_db(db) {}
    QVariantMap novaSeriePropostaQml() override;
    QVariantMap iniciarNovaSerieQml(const QString &letra) override;

private:
    DatabaseManager *m_db;
};
