import { invalidRequest } from '../errors.js';
import type { Service } from '../host.js';
import { ok, readFields, type Router } from '../http/router.js';
import { notify } from './notify.js';

// Test control of the social side: muting a user's chat and sending any notification.
export function registerSocialControl(router: Router, service: Service): void {
  router.add('PUT', '/__test/social/mute', async (request) => {
    const { user_id: userId, muted } = await readFields(request);
    if (typeof userId !== 'string' || typeof muted !== 'boolean') throw invalidRequest();
    if (muted) service.social.muted.add(userId);
    else service.social.muted.delete(userId);
    return ok({ muted: [...service.social.muted] });
  });

  router.add('POST', '/__test/social/notify', async (request) => {
    const body = await readFields(request);
    const { user_id: userId, code, content, sender_id: senderId, subject, persistent } = body;
    if (typeof userId !== 'string' || typeof code !== 'number' || !Number.isInteger(code)) throw invalidRequest();
    if (typeof content !== 'object' || content === null || Array.isArray(content)) throw invalidRequest();
    notify(service, userId, {
      code,
      subject: typeof subject === 'string' ? subject : '',
      content: content as Record<string, unknown>,
      senderId: typeof senderId === 'string' ? senderId : '',
      persistent: persistent === true,
    });
    return ok();
  });
}
