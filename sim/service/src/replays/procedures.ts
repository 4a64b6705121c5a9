import { ApiError, GrpcCode, invalidRequest } from '../errors.js';
import type { RpcRegistry } from '../host.js';
import { payloadObject } from '../rpc/registry.js';

export function registerReplayDownload(registry: RpcRegistry): void {
  // {game_id}: the kept replay as base64url text.
  registry.register('replay.download', ({ service }, payload) => {
    const { game_id: gameId } = payloadObject(payload);
    if (typeof gameId !== 'string' || gameId === '') throw invalidRequest();
    const data = service.replays.get(gameId);
    if (data === undefined) throw new ApiError(GrpcCode.NotFound, 'not_found');
    return { data };
  });
}
