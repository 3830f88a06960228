#pragma once
// "Tag...": the tags of the selected patches in one line, separated by commas, to change. It
// offers the archive's tags as the user types. Tags that were on every selected patch and are no
// longer in the line come off them all; tags added go on them all.

#include <QDialog>
#include <QStringList>

#include "ui/widgets/DialogTemplate.h"

class QLineEdit;

class TagDialog : public QDialog {
    Q_OBJECT
  public:
    enum ControlId { kPrompt = 2201, kTagsBox = 2202, kOk = 1, kCancel = 2 };

    // shared: the tags every selected patch carries; known: every tag of the archive.
    TagDialog(const QStringList& shared, const QStringList& known, int patches, QWidget* parent = nullptr);

    QLineEdit* TagsBox() const;
    // The tags the line holds now, trimmed, each once.
    QStringList Tags() const;

    // The line as a list of tags.
    static QStringList Split(const QString& line);

  private:
    ControlMap controls;
};
