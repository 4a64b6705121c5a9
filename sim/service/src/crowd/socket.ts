import { WebSocket } from 'ws';

// A crowd member's realtime socket: a plain client of the node's /ws, as any player's launcher
// opens it. What the service sends to it is read only to match replies to requests.
export class CrowdSocket {
  private nextCid = 1;
  private readonly pending = new Map<string, (reply: Record<string, unknown>) => void>();

  private constructor(private readonly ws: WebSocket) {
    ws.on('message', (data) => {
      let message: Record<string, unknown>;
      try {
        message = JSON.parse(data.toString()) as Record<string, unknown>;
      } catch {
        return;
      }
      const cid = typeof message.cid === 'string' ? message.cid : '';
      const answer = this.pending.get(cid);
      if (!answer) return;
      this.pending.delete(cid);
      answer(message);
    });
    ws.on('close', () => {
      for (const answer of this.pending.values()) answer({ error: { message: 'socket closed' } });
      this.pending.clear();
    });
  }

  /** Opens a socket with the session token; `online` makes its user appear online. */
  static open(nodeUrl: string, token: string, online: boolean): Promise<CrowdSocket> {
    const url = `${nodeUrl.replace(/^http/, 'ws')}/ws?lang=en&status=${online}&token=${encodeURIComponent(token)}`;
    const ws = new WebSocket(url);
    return new Promise((resolve, reject) => {
      ws.once('open', () => resolve(new CrowdSocket(ws)));
      ws.once('unexpected-response', (_request, response) => reject(new Error(`socket refused: ${response.statusCode}`)));
      ws.once('error', reject);
    });
  }

  get open(): boolean {
    return this.ws.readyState === WebSocket.OPEN;
  }

  /** Sends a message that wants no reply. */
  send(envelope: object): void {
    if (this.open) this.ws.send(JSON.stringify(envelope));
  }

  /** Sends a message and answers its reply; a refusal of the service rejects. */
  request(envelope: object): Promise<Record<string, unknown>> {
    const cid = String(this.nextCid++);
    return new Promise((resolve, reject) => {
      if (!this.open) {
        reject(new Error('socket closed'));
        return;
      }
      this.pending.set(cid, (reply) => (reply.error ? reject(new Error(JSON.stringify(reply.error))) : resolve(reply)));
      this.ws.send(JSON.stringify({ cid, ...envelope }));
    });
  }

  close(): Promise<void> {
    if (this.ws.readyState === WebSocket.CLOSED) return Promise.resolve();
    return new Promise((resolve) => {
      this.ws.once('close', () => resolve());
      this.ws.close();
    });
  }
}
