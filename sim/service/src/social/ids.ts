// User ids are UUIDs; a room (a match) is `<uuid>.<node name>`.
export const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// The node named by a match id, or null when the id has another form.
export function nodeOfRoomId(roomId: string): string | null {
  const dot = roomId.indexOf('.');
  if (dot < 0 || !uuidPattern.test(roomId.slice(0, dot))) return null;
  const node = roomId.slice(dot + 1);
  return /^[A-Za-z0-9_-]+$/.test(node) ? node : null;
}
