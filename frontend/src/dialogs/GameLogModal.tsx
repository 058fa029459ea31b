// The game's last output after a failed run: copy it, share it through the
// paste service, or open the client's folder.

import { useEffect, useRef, useState } from 'react';
import Modal from 'react-bootstrap/Modal';
import { errorMessage } from '../lib/error_message';
import { openInBrowser } from '../lib/open_in_browser';
import { app, type Client } from '../runtime';
import { uploadLog } from './upload_log';

export interface GameLogModalProps {
  client: Client;
  log: string;
  show: boolean;
  setShow: (show: boolean) => void;
}

// An upload belongs to the text it was made from; a new log needs a new one.
interface Share {
  log: string;
  url?: string;
}

const copiedFor = 1000;

export function GameLogModal({ client, log, show, setShow }: GameLogModalProps): JSX.Element {
  const share = useRef<Share>();
  const [copied, setCopied] = useState(false);
  const copyTimer = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => () => clearTimeout(copyTimer.current), []);

  const close = () => setShow(false);
  const openFolder = () => void app.Bridge.ClientOpenDir(client.id).catch(() => undefined);

  const upload = () => {
    const known = share.current?.log === log ? share.current : undefined;
    if (known?.url) {
      openInBrowser(known.url);
      return;
    }
    if (known) return; // an upload of this text is still under way
    const entry: Share = { log };
    share.current = entry;
    uploadLog(log).then(
      (url) => {
        entry.url = url;
        openInBrowser(url);
      },
      (error: unknown) => {
        if (share.current === entry) share.current = undefined;
        window.alert(errorMessage(error));
      },
    );
  };

  const copy = () => {
    // The label changes whatever the clipboard makes of it.
    void navigator.clipboard?.writeText(log).catch(() => undefined);
    setCopied(true);
    clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => setCopied(false), copiedFor);
  };

  return (
    <Modal show={show} onHide={close} size="lg" centered fullscreen="md-down" className="glass-modal log-modal">
      <Modal.Header closeButton>
        <Modal.Title>Последние логи игры</Modal.Title>
      </Modal.Header>
      <Modal.Body className="p-0">
        <pre className="p-3 m-0 bg-dark text-white no-drag" style={{ maxHeight: '400px', overflow: 'auto' }}>
          {log}
        </pre>
      </Modal.Body>
      <Modal.Footer>
        <button type="button" className="btn btn-outline-light me-auto" aria-label="Папка клиента" onClick={openFolder}>
          <i className="bi bi-folder-fill" />
        </button>
        <button type="button" className="btn btn-outline-light" onClick={upload}>
          Загрузить на Pastebin
        </button>
        <button type="button" className="btn btn-outline-light" disabled={copied} onClick={copy}>
          {copied ? 'Скопировано' : 'Скопировать'}
        </button>
        <button type="button" className="btn btn-outline-light" onClick={close}>
          Закрыть
        </button>
      </Modal.Footer>
    </Modal>
  );
}
