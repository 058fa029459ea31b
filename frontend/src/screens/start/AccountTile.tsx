import { headImageAddress } from '../../lib/image_address';
import { useApp } from '../../state/app_context';

// Choosing a tile authorises that saved account without a password.
export function AccountTile(props: { name: string }): JSX.Element {
  const { updateApp } = useApp();
  return (
    <div className="no-drag d-flex align-items-center justify-content-center" style={{ width: 150, height: 150 }}>
      <div className="hover-card position-relative d-flex flex-column align-items-center justify-content-center">
        <img src={headImageAddress(props.name)} width={100} height={100} alt="" />
        <button
          type="button"
          className="btn btn-link mt-3 p-0 stretched-link text-decoration-none fw-bold text-light"
          onClick={() => updateApp({ user: { name: props.name } })}
        >
          {props.name}
        </button>
      </div>
    </div>
  );
}
