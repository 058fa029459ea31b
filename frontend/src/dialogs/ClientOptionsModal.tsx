// Per-client game options. Always starts from what the backend holds now;
// closing any way but "Применить" drops the edits.

import { memo, useEffect, useState } from 'react';
import Modal from 'react-bootstrap/Modal';
import { dequal } from 'dequal';
import { app, type Client, type ClientOptions, type ClientOptionsDialog } from '../runtime';
import { featureOn, featureSwitches, recommendedMemory, setFeature } from './feature_switches';
import { leadingInt } from './leading_int';
import { MemoryPicker } from './MemoryPicker';
import { CancelApplyButtons } from './DialogButtons';

export interface ClientOptionsModalProps {
  client: Client;
  show: boolean;
  setShow: (show: boolean) => void;
}

const minMemory = 512;

function ClientOptionsDialogView({ client, show, setShow }: ClientOptionsModalProps): JSX.Element {
  const [options, setOptions] = useState<ClientOptions>();
  const [dialog, setDialog] = useState<ClientOptionsDialog>();
  const [wasShown, setWasShown] = useState(show);
  // Cleared while drawing, not after: the first frame of a new opening must
  // not show the last opening's edits.
  if (show !== wasShown) {
    setWasShown(show);
    if (show) setOptions(undefined);
  }

  useEffect(() => {
    if (!show) return;
    let current = true;
    app.Bridge.ClientGetOptions(client.id).then(
      (answer) => {
        if (!current) return;
        setDialog(answer);
        setOptions(answer.config_options ?? {});
      },
      // Nothing to show; closing lets the next press ask again.
      () => current && setShow(false),
    );
    return () => {
      current = false;
    };
    // setShow is left out on purpose: a new closure from the page must not refetch.
  }, [show, client.id]);

  const close = () => setShow(false);
  const change = (update: Partial<ClientOptions>) => setOptions((current) => ({ ...current, ...update }));
  const apply = () => {
    if (options) void app.Bridge.ClientSetOptions(client.id, options).catch(() => undefined);
    close();
  };
  const openFolder = () => void app.Bridge.ClientOpenDir(client.id).catch(() => undefined);

  const features = featureSwitches(client);
  const hasFeatures = features.length > 0;

  return (
    <Modal show={show && options !== undefined} onHide={close} centered fullscreen="md-down" className="glass-modal">
      {options && dialog && (
        <>
          <Modal.Header closeButton>
            <Modal.Title>Параметры {client.name}</Modal.Title>
          </Modal.Header>
          <Modal.Body style={{ maxHeight: 'calc(100vh - 200px)', overflowY: 'auto' }}>
            <MemoryPicker
              value={options.memory ?? 0}
              min={minMemory}
              max={dialog.max_ram}
              recommended={recommendedMemory(client)}
              onChange={(memory) => change({ memory })}
            />
            <div className="mt-3 row align-items-center justify-content-between">
              <div className="col-auto">
                <label className="col-form-label">Размер окна: </label>
              </div>
              <div className="col-auto d-flex align-items-center">
                <input
                  type="number"
                  className="form-control"
                  aria-label="Ширина"
                  min={300}
                  max={4096}
                  placeholder="авто"
                  value={options.width ? options.width : ''}
                  onChange={(event) => change({ width: leadingInt(event.target.value) })}
                />
                <i className="bi bi-x-lg mx-2" />
                <input
                  type="number"
                  className="form-control"
                  aria-label="Высота"
                  min={260}
                  max={4096}
                  placeholder="авто"
                  value={options.height ? options.height : ''}
                  onChange={(event) => change({ height: leadingInt(event.target.value) })}
                />
              </div>
            </div>
            <div className="mt-3 form-check form-switch">
              <input
                type="checkbox"
                id="fullscreen-checkbox"
                className="form-check-input"
                checked={options.full_screen === true}
                onChange={(event) => change({ full_screen: event.target.checked })}
              />
              <label className="form-check-label" htmlFor="fullscreen-checkbox">
                Полноэкранный режим
              </label>
            </div>
            <div className="mt-3 form-check form-switch">
              <input
                type="checkbox"
                id="disable-auto-join-checkbox"
                className="form-check-input"
                checked={options.disable_auto_join === true}
                onChange={(event) => change({ disable_auto_join: event.target.checked })}
              />
              <label className="form-check-label" htmlFor="disable-auto-join-checkbox">
                Отключить автоматический вход на сервер
              </label>
            </div>
            <div className="mt-3">
              <label className="form-label" htmlFor="java_args">
                Дополнительные аргументы JVM:{' '}
              </label>
              <input
                type="text"
                id="java_args"
                className="form-control"
                placeholder="Если не знаете, что это, то не трогайте"
                value={options.java_args ?? ''}
                onChange={(event) => change({ java_args: event.target.value })}
              />
            </div>
            {hasFeatures && (
              <>
                <hr />
                {features.map((feature, index) => (
                  <div key={`${index}:${feature.id}`}>
                    <div className="form-check form-switch">
                      <input
                        type="checkbox"
                        id={`switch${index}`}
                        className="form-check-input"
                        checked={featureOn(options, feature)}
                        onChange={(event) => {
                          const on = event.target.checked;
                          setOptions((current) => current && setFeature(current, feature, on));
                        }}
                      />
                      <label className="form-check-label fw-bold" htmlFor={`switch${index}`}>
                        {feature.name}
                      </label>
                    </div>
                    <p>{feature.description}</p>
                  </div>
                ))}
              </>
            )}
          </Modal.Body>
          <Modal.Footer>
            {dialog.has_client_path && (
              <button type="button" className="btn btn-primary me-auto" aria-label="Папка клиента" onClick={openFolder}>
                <i className="bi bi-folder-fill" />
              </button>
            )}
            <CancelApplyButtons onCancel={close} onApply={apply} />
          </Modal.Footer>
        </>
      )}
    </Modal>
  );
}

// The client page redraws on every poll of the client state; the dialog only
// cares about its own entry and whether it is shown.
function sameInputs(before: ClientOptionsModalProps, after: ClientOptionsModalProps): boolean {
  return before.show === after.show && dequal(before.client, after.client);
}

export const ClientOptionsModal = memo(ClientOptionsDialogView, sameInputs);
