#pragma once

#include <QDialog>

class DatabaseManager;

// Shows the serving station's network key, for the owner to type it on a
// terminal. The only screen where the key appears.
class DialogoChaveRede : public QDialog {
    Q_OBJECT
public:
    explicit DialogoChaveRede(DatabaseManager *db, QWidget *parent = nullptr);
};
