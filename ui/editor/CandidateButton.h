#pragma once
// One candidate of a hill-climb round: a button drawn like the unit's display, with the
// candidate's number and name above the pictures of its blocks as the diagram draws them (dotted
// when the block is off). A block that differs from the patch the climb started from is drawn
// selected, dark on the glass, so that what a candidate changed shows at a glance. A click
// auditions the candidate; the auditioned one has a heavy frame.

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

#include <vector>

class KeyboardFocus;

class CandidateButton : public QAbstractButton {
    Q_OBJECT
  public:
    // A block as the button shows it.
    struct Block {
        const char* baseName;
        bool on;
        bool changed;
        QString name;
    };

    explicit CandidateButton(QWidget* parent = nullptr);

    // number: 1..8, the candidate's place in its round.
    void SetCandidate(int number, const QString& name, std::vector<Block> blocks);
    void SetAuditioned(bool auditioned);
    bool IsAuditioned() const { return auditioned; }
    int Number() const { return number; }
    const std::vector<Block>& Blocks() const { return blocks; }
    // What assistive technology says beside the name: the patch's name, whether it is the one
    // auditioned, and which blocks differ.
    QString Summary() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Describe();

    int number = 0;
    QString name;
    std::vector<Block> blocks;
    bool auditioned = false;
    KeyboardFocus* keyboardFocus;
};
