// The account drop-down at the top right, under the player's head image.

import { useState } from 'react';
import Dropdown from 'react-bootstrap/Dropdown';
import { headImageAddress } from '../lib/image_address';
import { network } from '../runtime';
import { useApp } from '../state/app_context';
import { LauncherSettingsModal } from './LauncherSettingsModal';

const headSize = 28;

export function AccountMenu({ name }: { name: string }): JSX.Element {
  const { switchAccount, logout } = useApp();
  const [settingsShown, setSettingsShown] = useState(false);

  return (
    <>
      <Dropdown>
        <Dropdown.Toggle
          variant=""
          className="position-fixed rounded float-icon px-2"
          style={{ right: '30px', top: '30px', width: '40px' }}
          aria-label={name}
        >
          <img src={headImageAddress(name, headSize)} width={headSize} alt="" />
        </Dropdown.Toggle>
        <Dropdown.Menu variant="dark">
          <Dropdown.Header>{name}</Dropdown.Header>
          <Dropdown.Divider />
          <Dropdown.Item as="button" onClick={() => setSettingsShown(true)}>
            Настройки
          </Dropdown.Item>
          <Dropdown.Divider />
          {/* An outside address: the page-wide link handling opens it in the system browser. */}
          <Dropdown.Item href={`${network.account_api}/security`}>
            Безопасность <i className="bi bi-arrow-up-right text-muted ms-2" />
          </Dropdown.Item>
          <Dropdown.Item as="button" onClick={() => switchAccount()}>
            Сменить аккаунт
          </Dropdown.Item>
          <Dropdown.Item as="button" onClick={() => logout()}>
            Выйти из аккаунта
          </Dropdown.Item>
        </Dropdown.Menu>
      </Dropdown>
      <LauncherSettingsModal show={settingsShown} setShow={setSettingsShown} />
    </>
  );
}
