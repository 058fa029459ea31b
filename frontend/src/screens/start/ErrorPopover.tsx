import { useState, type RefObject } from 'react';
import Overlay from 'react-bootstrap/Overlay';
import Popover from 'react-bootstrap/Popover';

export interface ErrorPopoverProps {
  anchor: RefObject<HTMLElement>;
  message: string;
  details?: string;
  onClose: () => void;
}

interface Held {
  message: string;
  details: string;
}

export function ErrorPopover(props: ErrorPopoverProps): JSX.Element {
  const details = props.details ?? '';
  const [held, setHeld] = useState<Held>({ message: '', details: '' });
  const [detailsOpen, setDetailsOpen] = useState(false);

  // The popover keeps what it last showed, so clearing the message lets it
  // fade out with its text intact. Adopting a new error during render avoids
  // a frame with the old one.
  if (props.message !== '' && (props.message !== held.message || details !== held.details)) {
    setHeld({ message: props.message, details });
    setDetailsOpen(false);
  }

  return (
    <Overlay target={props.anchor} show={props.message !== ''} placement="top" offset={[0, 20]}>
      <Popover className="login-error-popover">
        <Popover.Body className="pe-4 text-danger">
          <div className="pe-2">{held.message}</div>
          <button
            type="button"
            className="btn-close"
            aria-label="Close"
            style={{ position: 'absolute', top: 12, right: 12, fontSize: '60%' }}
            onClick={props.onClose}
          />
          {held.details !== '' && (
            <div className="mt-2 pe-2" style={{ fontSize: '90%' }}>
              {detailsOpen ? (
                held.details
              ) : (
                <button
                  type="button"
                  className="btn btn-link w-100 text-center text-danger p-0"
                  style={{ fontSize: '100%' }}
                  onClick={() => setDetailsOpen(true)}
                >
                  Показать подробности
                </button>
              )}
            </div>
          )}
        </Popover.Body>
      </Popover>
    </Overlay>
  );
}
