import { proxiedImage } from '../../lib/image_address';
import type { Client } from '../../runtime';
import { useApp } from '../../state/app_context';
import { FadeInImage } from './FadeInImage';

export function ClientCard(props: { client: Client; onClick: () => void }): JSX.Element {
  const { client } = props;
  const { clientState } = useApp().app;
  const active = clientState !== undefined && clientState.client === client.id && clientState.state !== 'idle';
  const badges = client.badges ?? [];
  return (
    <div className="col-4">
      <div className="client-card hover-card no-drag position-relative" onClick={props.onClick}>
        <FadeInImage
          className="w-100 rounded"
          style={{ aspectRatio: '16 / 10', objectFit: 'cover' }}
          src={proxiedImage(client.list_image ?? '')}
        />
        {badges.length > 0 && (
          <div className="position-absolute top-0 end-0 me-2 mt-2 d-flex flex-row gap-2">
            {badges.map((badge, index) => (
              <span key={index} className={badge.text_color ? `badge bg-dark text-${badge.text_color}` : 'badge bg-dark'}>
                {badge.text}
              </span>
            ))}
          </div>
        )}
        <div className="fw-bold py-2">
          <i className={`bi bi-${client.list_icon ?? ''} me-2`} />
          {client.name}
          {active && <span className="spinner-grow spinner-grow-sm float-end text-success" role="status" />}
        </div>
      </div>
    </div>
  );
}
