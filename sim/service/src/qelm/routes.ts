import { isValidEmail, isValidPassword } from '../accounts/rules.js';
import { hashPassword } from '../auth/passwords.js';
import { ApiError, GrpcCode, ModuleCode } from '../errors.js';
import type { Service, ServiceNode } from '../host.js';
import { ok, readFields, type Router } from '../http/router.js';

// The password-reset mail as the log shows it.
export const resetMail = (email: string, link: string): string =>
  `mail to ${email}: reset your password within 30 minutes at ${link}`;

// The module's own routes under /qelm/, the node list document and the server's health check.
export function registerQelmRoutes(router: Router, service: Service, node: ServiceNode): void {
  router.add('GET', '/healthcheck', () => ok());
  router.add('GET', '/qelm/ready', () => ok({ ready: true, node: node.name }));
  router.add('GET', '/qelm/config', () => ok(service.config));
  router.add('GET', '/qelm/nodes', () => ok(service.directory));
  // The node list document that the page's build points at.
  router.add('GET', '/nodes.json', () => ok({ nodes: service.directory.nodes }));

  // {email}: mints a reset token when the address belongs to an account; the answer is the same
  // whether it does or not.
  router.add('POST', '/qelm/auth/reset_request', async (request) => {
    const { email } = await readFields(request);
    if (typeof email !== 'string' || !isValidEmail(email)) throw new ApiError(GrpcCode.InvalidArgument, ModuleCode.invalidEmail);
    const account = service.accounts.byEmail(email);
    if (account?.email) {
      const token = service.resets.issue(account.id, account.email);
      const link = service.settings.resetLink;
      // The mail that a real service would send, for the one who runs the stand-in locally.
      if (link) console.log(resetMail(account.email, `${link}?token=${encodeURIComponent(token)}`));
    }
    return ok();
  });

  // {token, password}: sets the new password; a token works once.
  router.add('POST', '/qelm/auth/reset_confirm', async (request) => {
    const { token, password } = await readFields(request);
    const userId = typeof token === 'string' ? service.resets.peek(token) : null;
    if (!userId || !service.accounts.get(userId)) throw new ApiError(GrpcCode.InvalidArgument, ModuleCode.invalidToken);
    if (typeof password !== 'string' || !isValidPassword(password)) {
      throw new ApiError(GrpcCode.InvalidArgument, ModuleCode.invalidPassword);
    }
    const passwordHash = await hashPassword(password);
    if (service.resets.peek(token as string) !== userId) throw new ApiError(GrpcCode.InvalidArgument, ModuleCode.invalidToken);
    service.resets.consume(token as string);
    service.accounts.update(userId, (a) => {
      a.passwordHash = passwordHash;
    });
    return ok();
  });
}
