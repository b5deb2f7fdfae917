#pragma once
// One undo step of the window: what redo and undo do, and what becomes of the objects the step
// holds when the step goes (the undo history is cleared or this step falls off it). Main
// thread only, like the undo stack that holds it.
#include <functional>

#include <QUndoCommand>

class WindowCommand : public QUndoCommand {
  public:
    // drop(undone) runs when the step is destroyed; undone tells whether undo was the last
    // thing it did (a removal then no longer holds its objects, an addition does).
    // alreadyDone: the change has been made before the step is pushed, so that the push does
    // not make it a second time.
    WindowCommand(const QString& text, std::function<void()> redo, std::function<void()> undo,
                  std::function<void(bool undone)> drop = {}, bool alreadyDone = true)
        : QUndoCommand(text), redo_(std::move(redo)), undo_(std::move(undo)),
          drop_(std::move(drop)), skipRedo_(alreadyDone) {}
    ~WindowCommand() override {
        if (drop_)
            drop_(undone_);
    }
    void redo() override {
        undone_ = false;
        if (skipRedo_) {
            skipRedo_ = false;
            return;
        }
        if (redo_)
            redo_();
    }
    void undo() override {
        undone_ = true;
        if (undo_)
            undo_();
    }

  private:
    std::function<void()> redo_;
    std::function<void()> undo_;
    std::function<void(bool)> drop_;
    bool skipRedo_ = false;
    bool undone_ = false;
};
