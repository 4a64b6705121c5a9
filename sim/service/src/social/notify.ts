import { randomUUID } from 'node:crypto';
import type { Service } from '../host.js';

export interface NoticeFields {
  code: number;
  subject: string;
  content: Record<string, unknown>;
  senderId?: string;
  persistent?: boolean;
}

// Sends a notification to every socket of a user, on every node. Content travels as JSON text.
export function notify(service: Service, userId: string, fields: NoticeFields): void {
  const notification = {
    id: randomUUID(),
    subject: fields.subject,
    content: JSON.stringify(fields.content),
    code: fields.code,
    sender_id: fields.senderId ?? '',
    create_time: new Date().toISOString(),
    persistent: fields.persistent ?? false,
  };
  for (const node of service.nodes) {
    for (const connection of node.sockets.ofUser(userId)) connection.send({ notifications: { notifications: [notification] } });
  }
}
