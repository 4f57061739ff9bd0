#pragma once

#include <QMainWindow>

class DatabaseManager;

// Main window of the station. It borrows the database manager.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(DatabaseManager *db, QWidget *parent = nullptr);

private:
    DatabaseManager *m_db;
};
