import { ApiError, GrpcCode, Texts } from '../errors.js';
import type { Service } from '../host.js';
import { errorReply, type Router } from '../http/router.js';

const theaterColours: Record<string, string> = {
  TEMPERATE: '#4d7a3a',
  SNOW: '#d8e4ec',
  URBAN: '#7a7f86',
  NEWURBAN: '#8a8470',
  DESERT: '#c8a465',
  LUNAR: '#55575c',
};

// A plain picture of the map: its theater's colour and a start mark per player.
function thumbnail(theater: string, players: number): string {
  const fill = theaterColours[theater.toUpperCase()] ?? '#6b7b88';
  const marks = Array.from({ length: players }, (_, n) => {
    const angle = (2 * Math.PI * n) / Math.max(players, 1);
    return `<circle cx="${(160 + 110 * Math.cos(angle)).toFixed(1)}" cy="${(100 + 70 * Math.sin(angle)).toFixed(1)}" r="8" fill="#f43842"/>`;
  }).join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="200" viewBox="0 0 320 200"><rect width="320" height="200" fill="${fill}"/>${marks}</svg>`;
}

// The map file stream that a ticket opens, and the thumbnails.
export function registerMapRoutes(router: Router, service: Service): void {
  router.add('GET', '/qelm/maps/download', (request) => {
    const map = service.maps.redeem(request.query.get('ticket') ?? '');
    if (!map) return errorReply(new ApiError(GrpcCode.NotFound, Texts.notFound));
    let bytes = map.bytes;
    if (service.maps.faults.corruptStream) {
      bytes = Buffer.from(bytes);
      bytes[bytes.length >> 1] ^= 0xff;
    }
    return { status: 200, body: bytes, headers: { 'Content-Type': 'application/octet-stream', 'Cache-Control': 'no-store' } };
  });

  router.add('GET', '/qelm/maps/thumb', (request) => {
    const map = service.maps.maps.get(request.query.get('sha256') ?? '');
    if (!map || map.removed) return errorReply(new ApiError(GrpcCode.NotFound, Texts.notFound));
    return { status: 200, body: thumbnail(map.theater, map.players), headers: { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'max-age=300' } };
  });
}
