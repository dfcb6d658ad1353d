import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FileUnreadable, NetworkLost, ProxyRejection } from '../../console/page/service/errors.js';
import { Service, serviceAddress } from '../../console/page/service/service.js';

/** A fetch() that responds with what it is given, and records the requests. */
function serviceThat(answer) {
  const asked = [];
  const fetch = async (address, options = {}) => {
    asked.push([options.method ?? 'GET', address, options.body]);
    return answer();
  };
  return { service: new Service('https://host/', { fetch }), asked };
}

/** An XMLHttpRequest that ends in one way. */
const requestThat =
  (end, status = 200, headers = {}) =>
  () => ({
    upload: {},
    status,
    open(...line) {
      this.line = line;
    },
    setRequestHeader() {},
    getResponseHeader: (name) => headers[name] ?? null,
    abort() {
      this.onabort();
    },
    send() {
      this.upload.onprogress({ loaded: 1, total: 4 });
      queueMicrotask(() => this[end]?.());
    },
  });

test('the service is one folder above the page, without the name and password in its address', () => {
  assert.equal(
    serviceAddress('https://me:secret@host:8443/console/index.html#watch'),
    'https://host:8443/',
  );
  assert.equal(serviceAddress('https://host/vond/console/'), 'https://host/vond/');
});

test('a conversion is asked for with its keys as they are spelt, and one ID for both uses', async () => {
  const { service, asked } = serviceThat(() => new Response('name.jpg'));
  assert.equal(
    await service.convert({ fileName: 'f.jpg', configuration: 'c', id: 'i' }),
    'name.jpg',
  );
  const [[method, address, body]] = asked;
  assert.deepEqual([method, address], ['POST', 'https://host/convert']);
  assert.deepEqual(JSON.parse(body), {
    fileName: 'f.jpg',
    configuration: 'c',
    reqestID: 'i',
    cancelID: 'i',
  });
});

test('names in paths are encoded', async () => {
  const { service, asked } = serviceThat(() => new Response(''));
  await service.details('a/b c?é');
  assert.equal(asked[0][1], 'https://host/configDetails/a%2Fb%20c%3F%C3%A9');
});

test('a result is looked for without fetching it; an empty one is none', async () => {
  const found = serviceThat(
    () =>
      new Response(null, {
        headers: { 'Content-Length': '12', 'Content-Type': 'image/jpeg' },
      }),
  );
  assert.deepEqual(await found.service.look('n'), {
    name: 'n',
    size: 12,
    type: 'image/jpeg',
  });
  assert.equal(found.asked[0][0], 'HEAD');
  const none = serviceThat(() => new Response(null, { headers: { 'Content-Length': '0' } }));
  assert.equal(await none.service.look('n'), null);
});

test("a status other than 2xx is the proxy's, with its wait", async () => {
  const { service } = serviceThat(
    () => new Response('no', { status: 503, headers: { 'Retry-After': '10' } }),
  );
  await assert.rejects(service.progress('x'), (error) => {
    assert.ok(error instanceof ProxyRejection);
    assert.deepEqual([error.status, error.wait], [503, 10]);
    return true;
  });
});

test('no answer is a lost network; what was given up is not', async () => {
  const lost = serviceThat(() => Promise.reject(new TypeError('Failed to fetch')));
  await assert.rejects(lost.service.progress('x'), NetworkLost);
  const cut = serviceThat(() => ({
    ok: true,
    text: () => Promise.reject(new TypeError('network error')),
  }));
  await assert.rejects(cut.service.progress('x'), NetworkLost);
  const given = serviceThat(() => Promise.reject(new DOMException('x', 'AbortError')));
  await assert.rejects(given.service.details('x'), { name: 'AbortError' });
});

test('a cancellation that the service could not pass on is told', async () => {
  assert.equal(await serviceThat(() => new Response('i')).service.cancel('i'), true);
  assert.equal(await serviceThat(() => new Response('')).service.cancel('i'), false);
});

test('the instance behind a proxy is told by its header', async () => {
  const { service } = serviceThat(
    () =>
      new Response('vondServer:1.0.2.26', {
        headers: { 'Vond-Instance': 'vond-1' },
      }),
  );
  assert.deepEqual(await service.serviceVersion(), {
    version: '1.0.2.26',
    instance: 'vond-1',
  });
});

test('an upload tells its progress and ends in one of its ways', async () => {
  const upload = (newRequest, content = new Blob(['x'])) => {
    const shares = [];
    const service = new Service('https://host/', { newRequest });
    return service
      .upload('n', content, { onProgress: (share) => shares.push(share) })
      .then(() => shares);
  };
  assert.deepEqual(await upload(requestThat('onload')), [0.25]);
  await assert.rejects(upload(requestThat('onload', 413)), (error) => error.status === 413);
  await assert.rejects(
    upload(requestThat('onload', 429, { 'Retry-After': '3' })),
    (error) => error.wait === 3,
  );
  await assert.rejects(upload(requestThat('onerror')), NetworkLost);
  const gone = {
    slice: () => ({ arrayBuffer: () => Promise.reject(new Error('gone')) }),
  };
  await assert.rejects(upload(requestThat('onerror'), gone), FileUnreadable);
});

test('an upload can be given up, before it begins as well', async () => {
  const service = new Service('https://host/', {
    newRequest: requestThat('never'),
  });
  const giveUp = new AbortController();
  const running = service.upload('n', new Blob([]), { signal: giveUp.signal });
  giveUp.abort();
  await assert.rejects(running, { name: 'AbortError' });
  await assert.rejects(service.upload('n', new Blob([]), { signal: giveUp.signal }), {
    name: 'AbortError',
  });
});
