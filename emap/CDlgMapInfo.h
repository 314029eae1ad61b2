#pragma once

#include "dvrlist/FieldEntries.h"
#include "dvrlist/StoredValues.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QSaveFile;

// Adds a map to map.ini or edits one: its name, its image (a bitmap copied into the maps folder,
// stored by its bare file name, numbered when another map's different plan has that name) and its
// description. OK is all or nothing: it copies a file chosen in this run first, writes the map's
// entries in one write, and only then puts a copy that replaces a plan in place; when any of it
// fails it says so, takes the copy away, gives map.ini back what it held and the dialog stays open.
// Text map.ini cannot store (its code page, how its other lines read) is refused by field before
// anything is copied. The image is written only for a file chosen in this run, and a description
// stored longer than the box holds only when changed.
//
// Use: construct, SetAddMode(false) and SetMapName() to edit a map, then exec(). The boxes are
// filled from map.ini when the dialog is first shown.
class CDlgMapInfo : public QDialog
{
    Q_OBJECT

public:
    // The tab strip looks a map up by at most this many characters of its name; a longer name
    // would show no image and lose its marks.
    static constexpr int kMaxMapNameLength = 63;

    explicit CDlgMapInfo(QWidget* parent = nullptr);

    void SetMapName(const QString& name) { m_mapName = name; }
    void SetAddMode(bool addMode) { m_addMode = addMode; }

    const QString& MapName() const { return m_mapName; }
    bool IsAddMode() const { return m_addMode; }

    // Why a new map may not take this name ("" when it may): the name must come back unchanged
    // as a map.ini section and as a tab's lookup key.
    static QString NameProblem(const QString& name);

    // Tests: how a copy that replaces a plan is put in place once map.ini holds the map (a rename,
    // QSaveFile::commit). Returns the previous one.
    using CommitFunction = bool (*)(QSaveFile& file);
    static CommitFunction SetCommitForTest(CommitFunction commit);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnBrowse();
    // Shows why the boxes cannot be stored, if they cannot; true when they can.
    bool CheckFields();
    // What OK writes into the map's section, field by field, the image under this name.
    FieldEntries Entries(const QString& imageName) const;
    void OnOk();

    QString m_mapName;
    // Full path of the last file chosen with the browse button in this run.
    QString m_imagePath;
    QLineEdit* m_imagePathBox;
    QLineEdit* m_descriptionBox;
    QLineEdit* m_nameBox;
    bool m_addMode = true;
    bool m_initialised = false;
    // What the boxes were filled with, and which of it map.ini holds longer.
    StoredValues m_stored;
};
