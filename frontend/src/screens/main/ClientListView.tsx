import type { Client } from '../../runtime';
import { useApp } from '../../state/app_context';
import { ClientCard } from './ClientCard';

const titleShadow = 'rgba(0, 0, 0, .5) 1px 0px 4px';

export function ClientListView(props: { select: (client: Client) => void }): JSX.Element {
  const { list } = useApp().app.clients;
  return (
    <div className="vh-100 overflow-y-auto position-relative">
      <div
        className="w-100 text-center position-absolute"
        style={{ top: 27, fontSize: 30, fontWeight: 700, textShadow: titleShadow }}
      >
        Tarnholt
      </div>
      <div style={{ padding: 90 }}>
        <h2 className="mb-4">Выберите игру</h2>
        <div className="row gy-4">
          {list.map((client, index) => (
            <ClientCard key={`${index}:${client.id}`} client={client} onClick={() => props.select(client)} />
          ))}
        </div>
      </div>
    </div>
  );
}
