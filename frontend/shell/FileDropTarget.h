#pragma once
// Takes files dragged onto a window: the first local file of a drop goes to
// the handler; a drag that brings none (remote addresses, text) is refused, so
// the pointer shows that nothing would happen. The handler runs after the drop
// is over, from the event loop: what it opens (a box, a board change) does not
// keep the program the file came from waiting.
#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

class CFileDropTarget : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& path)>;
    explicit CFileDropTarget(Handler handler, QObject* parent = nullptr);

    // Takes the drops on the widget and on those of its children that take none
    // themselves.
    void Register(QWidget* pWidget);
    // The first local file the data names (its full path); empty when it names none.
    static QString FirstLocalFile(const QMimeData* pData);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_Handler;
};
