import type { Service } from '../host.js';
import { registerMatchmakerControls } from './control.js';
import { Matchmaker } from './matchmaker.js';

// The matchmaker: its socket messages, the removal of a closed socket's tickets, test controls.
export function registerMatchmaker(service: Service): void {
  const matchmaker = new Matchmaker(service);
  service.socketHandlers.register('matchmaker_add', (connection, body) => matchmaker.add(connection, body));
  service.socketHandlers.register('matchmaker_remove', (connection, body) => matchmaker.remove(connection, body));
  service.socketHandlers.onClose((connection) => matchmaker.socketClosed(connection.id));
  registerMatchmakerControls(service.controlRoutes, matchmaker);
  service.resetHooks.push(() => matchmaker.reset());
}
