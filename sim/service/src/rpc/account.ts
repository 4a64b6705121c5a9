import { isValidPassword } from '../accounts/rules.js';
import { hashPassword, verifyPassword } from '../auth/passwords.js';
import { ApiError, GrpcCode, invalidRequest, ModuleCode } from '../errors.js';
import type { RpcRegistry } from '../host.js';
import { serverDisconnectReason } from '../socket/hub.js';
import { payloadObject } from './registry.js';

export function registerAccountRpcs(registry: RpcRegistry): void {
  // {current, password}: replaces the password of an account that signs in with e-mail.
  registry.register('account.change_password', async ({ caller, service }, payload) => {
    const { current, password } = payloadObject(payload);
    if (typeof current !== 'string' || typeof password !== 'string') throw invalidRequest();
    const account = service.accounts.get(caller.userId);
    if (!account?.email || !account.passwordHash) throw new ApiError(GrpcCode.FailedPrecondition, ModuleCode.invalidRequest);
    if (!(await verifyPassword(current, account.passwordHash))) {
      throw new ApiError(GrpcCode.InvalidArgument, ModuleCode.invalidCredentials);
    }
    if (!isValidPassword(password)) throw new ApiError(GrpcCode.InvalidArgument, ModuleCode.invalidPassword);
    const passwordHash = await hashPassword(password);
    service.accounts.update(caller.userId, (a) => {
      a.passwordHash = passwordHash;
    });
    return {};
  });

  // {}: ends every session of the caller, this one included, and disconnects the caller's
  // sockets on every node. They close after this answer is sent, so that a call made over one
  // of them still gets its reply.
  registry.register('account.logout_all', ({ caller, service }) => {
    service.sessions.logoutAll(caller.userId);
    setImmediate(() => {
      for (const node of service.nodes) node.sockets.drop({ userId: caller.userId, code: 1000, reason: serverDisconnectReason });
    });
    return {};
  });
}
