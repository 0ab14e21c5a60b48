// window.__MURVANE_HOST__: the client's way to the host. Runs inside the same
// function as qwebchannel.js, which provides QWebChannel.
//
//   invoke(name, args) -> Promise: resolves with the command's JSON result or
//                                  rejects with the host's plain text message
//   listen(eventName, handler) -> stop(): handler(payload) for each host event
//
// Calls made before the channel is up are queued and sent once it is.
if (!window.__MURVANE_HOST__) {
  const pending = new Map();
  const listeners = new Map();
  const queued = [];
  const callPrefix = Math.random().toString(36).slice(2) + ':';
  let nextCall = 1;
  let host = null;

  const send = function (call) {
    host.invoke(call.id, call.name, call.args);
  };

  const invoke = function (name, args) {
    return new Promise(function (resolve, reject) {
      if (typeof name !== 'string') {
        reject('command name must be a text');
        return;
      }
      let argsJson;
      try {
        argsJson = JSON.stringify(args === undefined ? {} : args);
      } catch (error) {
        reject('command arguments cannot be sent: ' + String(error));
        return;
      }
      const call = { id: callPrefix + nextCall++, name: name, args: argsJson };
      pending.set(call.id, { resolve: resolve, reject: reject });
      if (host) send(call);
      else queued.push(call);
    });
  };

  const listen = function (eventName, handler) {
    if (typeof handler !== 'function') throw new TypeError('handler must be a function');
    let handlers = listeners.get(eventName);
    if (!handlers) {
      handlers = new Set();
      listeners.set(eventName, handlers);
    }
    // Each subscription is its own entry, so stopping one leaves the others.
    const entry = function (payload) {
      handler(payload);
    };
    handlers.add(entry);
    return function () {
      handlers.delete(entry);
    };
  };

  const settle = function (id, ok, payload) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (!ok) {
      call.reject(payload);
      return;
    }
    try {
      call.resolve(JSON.parse(payload));
    } catch (_) {
      call.reject('the host sent a malformed result');
    }
  };

  const deliver = function (eventName, payloadJson) {
    const handlers = listeners.get(eventName);
    if (!handlers) return;
    let payload;
    try {
      payload = JSON.parse(payloadJson);
    } catch (_) {
      console.error('[host] malformed payload of event ' + eventName);
      return;
    }
    for (const handler of Array.from(handlers)) {
      try {
        handler(payload);
      } catch (error) {
        console.error('[host] listener of ' + eventName + ' failed', error);
      }
    }
  };

  const connect = function (attempt) {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      // The transport appears as soon as the page's script context is ready.
      if (attempt < 500) setTimeout(connect, 10, attempt + 1);
      else console.error('[host] the web channel never became available');
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      const object = channel.objects.murvaneHost;
      object.settled.connect(settle);
      object.hostEvent.connect(deliver);
      host = object;
      queued.splice(0).forEach(send);
    });
  };

  Object.defineProperty(window, '__MURVANE_HOST__', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  connect(0);
}
