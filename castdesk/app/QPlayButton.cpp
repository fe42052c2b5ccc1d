/*
 * Shows a task's publish state as a picture with a tool tip, and turns a left press into a request
 * for the opposite state. SetState alone changes what is shown.
 */
#include "QPlayButton.h"

#include <QMouseEvent>
#include <QPixmap>

#include "languageparser.h"

// Until the first SetState the state counts as paused, though no picture is set.
QPlayButton::QPlayButton(int iTaskId, QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f), m_iTaskId(iTaskId) {
  setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

QPlayButton::~QPlayButton() = default;

void QPlayButton::SetState(int iState) {
  QString tip;
  switch (iState) {
    case PUBLISH_SUCCESS:
      setPixmap(QPixmap(QStringLiteral(":/Resources/pause.png")));
      CLanguageParser::FindString("IDS_SHUB_PLAYPAUSE", tip, QStringLiteral("Pause"));
      setToolTip(tip);
      break;
    case PUBLISH_FAIL:
      // The tool tip stays as it was.
      setPixmap(QPixmap());
      break;
    case PUBLISH_PAUSE:
      setPixmap(QPixmap(QStringLiteral(":/Resources/play.png")));
      CLanguageParser::FindString("IDS_SHUB_PLAYPLAY", tip, QStringLiteral("Play"));
      setToolTip(tip);
      break;
    default:
      return;
  }
  m_iState = iState;
}

// A press in the failed state emits nothing. QLabel leaves the press unaccepted, so the table
// beneath receives it too and can choose the row.
void QPlayButton::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The picture changes only when the task's next record arrives.
  if (m_iState == PUBLISH_PAUSE)
    emit SigStateChange(m_iTaskId, PUBLISH_SUCCESS);
  else if (m_iState == PUBLISH_SUCCESS)
    emit SigStateChange(m_iTaskId, PUBLISH_PAUSE);
}
