// The launcher's own two settings. They are stored only on "Применить".

import { useEffect, useState } from 'react';
import Modal from 'react-bootstrap/Modal';
import { app, type AppSettings } from '../runtime';
import { CancelApplyButtons } from './DialogButtons';

export interface LauncherSettingsModalProps {
  show: boolean;
  setShow: (show: boolean) => void;
}

export function LauncherSettingsModal({ show, setShow }: LauncherSettingsModalProps): JSX.Element {
  const [settings, setSettings] = useState<AppSettings>();

  useEffect(() => {
    if (!show) return;
    let current = true;
    // Until the answer comes, the values held from the last opening stay.
    app.Bridge.AppGetSettings().then(
      (answer) => current && setSettings(answer),
      // Nothing to show; closing lets the next press ask again.
      () => current && setShow(false),
    );
    return () => {
      current = false;
    };
    // setShow is left out on purpose: a new closure from the page must not refetch.
  }, [show]);

  const close = () => setShow(false);
  const apply = () => {
    if (settings) void app.Bridge.AppSetSettings(settings).catch(() => undefined);
    close();
  };

  return (
    <Modal show={show && settings !== undefined} onHide={close} centered fullscreen="md-down" className="glass-modal">
      {settings && (
        <>
          <Modal.Header closeButton>
            <Modal.Title>Параметры лаунчера</Modal.Title>
          </Modal.Header>
          <Modal.Body>
            <div className="form-check form-switch">
              {/* On means "ask which account": the opposite of signing in automatically. */}
              <input
                type="checkbox"
                id="autologin-checkbox"
                className="form-check-input"
                checked={!settings.auto_login}
                onChange={(event) => {
                  const on = event.target.checked;
                  setSettings((held) => held && { ...held, auto_login: !on });
                }}
              />
              <label className="form-check-label" htmlFor="autologin-checkbox">
                Выбор аккаунта при запуске лаунчера
              </label>
            </div>
            <div className="mt-3 form-check form-switch">
              <input
                type="checkbox"
                id="close-on-start-checkbox"
                className="form-check-input"
                checked={settings.close_on_game_start}
                onChange={(event) => {
                  const on = event.target.checked;
                  setSettings((held) => held && { ...held, close_on_game_start: on });
                }}
              />
              <label className="form-check-label" htmlFor="close-on-start-checkbox">
                Закрывать лаунчер при запуске игры
              </label>
            </div>
          </Modal.Body>
          <Modal.Footer>
            <CancelApplyButtons onCancel={close} onApply={apply} />
          </Modal.Footer>
        </>
      )}
    </Modal>
  );
}
