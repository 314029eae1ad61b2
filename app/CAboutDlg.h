#pragma once

#include <QDialog>

// The About box: the program's name and version, closed with its one button.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
